// The window's screens driven headless, for the tests: a harness runs the
// real update() on a toolkit context with no window and no GL, clicks widgets
// by their label (the kit logs where each was drawn) and waits for a scan to
// end; the native dialogs are replaced by prepared answers.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "system/channel.hpp"
#include "system/dialogs.hpp"
#include "kit/fonts.hpp"
#include "system/input_queue.hpp"
#include "screens/salvbox_app.hpp"
#include "kit/widget_log.hpp"

namespace salvane::testing {

// Hands out prepared answers and records the calls.
class FakeDialogs final : public Dialogs {
public:
    std::optional<std::string> next_folder;
    int folder_calls = 0;
    std::string last_title;
    std::optional<std::string> next_save;
    std::vector<SaveRequest> save_requests;
    std::vector<std::pair<std::string, std::string>> messages;  // caption, text

    std::vector<std::string> questions;
    bool answer_yes = true;

    std::optional<std::string> pick_folder(const std::string& title) override {
        ++folder_calls;
        last_title = title;
        return next_folder;
    }
    std::optional<std::string> save_file(const SaveRequest& request) override {
        save_requests.push_back(request);
        return next_save;
    }
    void message_box(const std::string& caption, const std::string& text) override {
        messages.emplace_back(caption, text);
    }
    bool ask_yes_no(const std::string&, const std::string& question) override {
        questions.push_back(question);
        return answer_yes;
    }
};

class Harness {
public:
    // `display` in points; the frames are drawn at `scale` pixels per point,
    // the fonts baked for it, as the window does on a screen of that scale.
    explicit Harness(ScanFunction scanner = {}, ImVec2 display = ImVec2(1100, 780),
                     float scale = 1.0f)
        : scale_(scale) {
        auto dialogs = std::make_unique<FakeDialogs>();
        dialogs_ = dialogs.get();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = display;
        io.DisplayFramebufferScale = ImVec2(scale, scale);
        io.DeltaTime = 1.0f / 60;
        io.UserData = &log_;
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
        install_fonts(io, scale_);
        apply_theme(ImGui::GetStyle());
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        app_ = std::make_unique<SalvboxApp>(std::move(dialogs), std::move(scanner));
        frame();
    }
    ~Harness() {
        app_.reset();
        ImGui::DestroyContext(context_);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    SalvboxApp& app() { return *app_; }
    FakeDialogs& dialogs() { return *dialogs_; }
    const WidgetLog& log() const { return log_; }
    // For frames drawn without update(): the log starts afresh.
    void clear_log() { log_.begin_frame(); }

    void frame(float dt = 1.0f / 60) {
        ImGuiIO& io = ImGui::GetIO();
        if (fonts_lack_drawn_glyphs()) {  // as the window does between frames
            install_fonts(io, scale_);
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        }
        io.DeltaTime = dt;
        log_.begin_frame();
        ImGui::NewFrame();
        app_->update();
        ImGui::Render();
    }
    void idle(int frames = 20) {
        for (int i = 0; i < frames; ++i) frame();
    }

    // The widget or text drawn with this label in the last frame; with `nth`,
    // the nth of them in drawing order (-1: the last one).
    const LoggedWidget* find(std::string_view label, int nth = 0) const {
        std::vector<const LoggedWidget*> all;
        for (const LoggedWidget& w : log_.frame) {
            if (w.label == label) all.push_back(&w);
        }
        if (nth < 0) nth += static_cast<int>(all.size());
        if (nth < 0 || nth >= static_cast<int>(all.size())) return nullptr;
        return all[static_cast<std::size_t>(nth)];
    }
    bool shows(std::string_view label) const { return find(label) != nullptr; }
    int count(std::string_view label) const {
        return static_cast<int>(std::count_if(log_.frame.begin(), log_.frame.end(),
                                              [&](const LoggedWidget& w) { return w.label == label; }));
    }
    bool enabled(std::string_view label) const {
        const LoggedWidget* w = find(label);
        return w != nullptr && w->enabled;
    }

    // Press in one frame, release in the next, then let the double-click time pass.
    void click_at(ImVec2 pos) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        idle();
    }
    // Draws the current state, then clicks the middle of what carries `label`.
    void click(std::string_view label, int nth = 0) {
        frame();
        const LoggedWidget* w = find(label, nth);
        ASSERT_NE(w, nullptr) << "nothing labelled " << label;
        click_at(ImVec2((w->min.x + w->max.x) / 2, (w->min.y + w->max.y) / 2));
    }
    // Types into the text field that has the keyboard focus.
    void type(const char* utf8) {
        ImGui::GetIO().AddInputCharactersUTF8(utf8);
        frame();
        frame();
    }
    void press(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        frame();
        io.KeysDown[key] = false;
        frame();
    }
    // Presses and releases a key as the window hands it on, through the input
    // queue: with Shift in `mods`, the Shift key goes down before it and up
    // after it, as a user types Shift+Tab.
    void key(ImGuiKey k, int mods = ImGuiKeyModFlags_None) {
        constexpr unsigned kShiftKey = 340;  // a key the toolkit does not map
        const bool shift = (mods & ImGuiKeyModFlags_Shift) != 0;
        InputQueue queue;
        if (shift) queue.push(InputEvent::key(kShiftKey, true, mods));
        queue.push(InputEvent::key(static_cast<unsigned>(k), true, mods));
        queue.push(InputEvent::key(static_cast<unsigned>(k), false, mods));
        if (shift) queue.push(InputEvent::key(kShiftKey, false, mods & ~ImGuiKeyModFlags_Shift));
        feed(queue);
    }
    // The widget that held the keyboard focus in the last frame: the one
    // logged where the focus stood (a button before a text), or null.
    const LoggedWidget* focused() const {
        if (!log_.focus) return nullptr;
        const ImRect at(log_.focus->min, log_.focus->max);
        const LoggedWidget* found = nullptr;
        for (const LoggedWidget& w : log_.frame) {
            if (!at.Contains(ImRect(w.min, w.max))) continue;
            if (w.kind == LoggedWidget::Kind::Button) return &w;
            if (found == nullptr) found = &w;
        }
        return found;
    }
    std::string focused_label() const {
        const LoggedWidget* w = focused();
        return w != nullptr ? w->label : std::string();
    }
    // Whether the focus ring showed in the last frame.
    bool ring_shown() const { return log_.focus && log_.focus->ring; }

    // Hands the queued events to the screens as the window loop does, one
    // frame at a time, then lets the screens settle.
    void feed(InputQueue& queue) {
        while (!queue.empty()) {
            queue.feed(ImGui::GetIO());
            frame();
        }
        idle(2);
    }
    // Hands a finished scan to the window as the worker would.
    void deliver(ScanResult result) {
        auto [tx, rx] = ScanChannel::make();
        app_->scan_rx.emplace(std::move(rx));
        tx.send(ScanMsg{ScanMsg::Done{std::move(result)}});
        frame();
        idle(2);
    }

    // Draws frames until the scan is over (or 30 s have passed).
    void finish_scan() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (app_->scan_rx && std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(app_->scan_rx.has_value()) << "the scan did not end";
        frame();
    }

private:
    float scale_ = 1.0f;
    WidgetLog log_;
    ImGuiContext* context_ = nullptr;
    FakeDialogs* dialogs_ = nullptr;
    std::unique_ptr<SalvboxApp> app_;
};

constexpr const char* kChoose = "Choisir le dossier de paie\u2026";

// Chooses `folder` on the folder page and draws frames until its scan ends.
inline void read_folder(Harness& h, const std::string& folder) {
    h.dialogs().next_folder = folder;
    h.click(kChoose);
    h.finish_scan();
}
constexpr const char* kReading = "Lecture du dossier\u2026";

}  // namespace salvane::testing
