// The window as users run it, with a probe that writes on stderr, one line
// each, when it has drawn a frame, when it has presented one, when a key is
// pressed in it and when the folder given as argument has been read and its
// preview drawn:
//   probe drawn <µs>   probe presented <µs>   probe key <µs>   probe ready <µs>
// in microseconds of the system's wall clock (the same clock under Wine), for
// bench/window_latency.py. The folder dialog answers that folder at once.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "screens/salvbox_app.hpp"

namespace {

long long now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void say(const char* what) { std::fprintf(stderr, "probe %s %lld\n", what, now_us()); }

class ChosenFolder final : public salvane::Dialogs {
public:
    explicit ChosenFolder(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> pick_folder(const std::string&) override { return folder_; }
    std::optional<std::string> save_file(const salvane::SaveRequest&) override {
        return std::nullopt;
    }
    void message_box(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return true; }

private:
    std::string folder_;
};

class Probe final : public salvane::WindowProbe {
public:
    explicit Probe(std::string folder) : folder_(std::move(folder)) {}
    std::unique_ptr<salvane::Dialogs> dialogs() override {
        return std::make_unique<ChosenFolder>(folder_);
    }
    void key_pressed() override { say("key"); }
    void frame_drawn(const salvane::SalvboxApp& app) override {
        say("drawn");
        if (!ready_ && app.scan && !app.scan_rx && app.step == salvane::Step::Preview) {
            ready_ = true;
            say("ready");
        }
    }
    void frame_presented() override { say("presented"); }

private:
    std::string folder_;
    bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    Probe probe(argc > 1 ? argv[1] : "");
    return salvane::run(&probe) ? 0 : 1;
}
