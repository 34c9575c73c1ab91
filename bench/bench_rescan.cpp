// The window's resident memory over scans of the same folder, one after the
// other as a user reads it again: the real update() drawn headless (a toolkit
// context with its font atlas, no GL), the folder chosen on the folder page,
// read on the scan thread and drained by the window, its preview drawn until
// it settles; the allocator set up as the program's main sets it. Reports the
// resident memory (/proc/self/smaps: where it lies) before the first scan,
// after the first and after the last, the highest after any scan, and what
// the allocator holds then (mallinfo2). Two runs, each in a process of its
// own: 40 scans of a sample folder of 30 000 employees, 250 of 45.
//
//   bench_rescan [--employees=N --scans=K] [--every]
//
// --employees and --scans run one case only; --every prints the figures after
// each scan.
#include <imgui.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "headless_window.hpp"
#include "platform/memory.hpp"
#include "sample_folder.hpp"
#include "screens/salvbox_app.hpp"

namespace {

namespace fs = std::filesystem;

struct Case {
    unsigned employees = 0;
    int scans = 0;
};

// Where the resident memory lies, in MB, from /proc/self/smaps: the main
// arena's heap, the heaps of the other arenas (the C library maps each at a
// multiple of 64 MiB), the rest of the anonymous memory (blocks mapped on
// their own, the threads' stacks) and the files mapped (the program's code).
struct Resident {
    double total = 0, main_heap = 0, arenas = 0, anonymous = 0, files = 0;
};

Resident resident() {
    constexpr std::uint64_t kArenaHeapAlign = std::uint64_t{64} << 20;
    Resident r;
    std::ifstream smaps("/proc/self/smaps");
    double* into = nullptr;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long start = 0, end = 0;
        char perms[5] = {};
        int name_at = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %4s %*s %*s %*s %n", &start, &end, perms,
                        &name_at) >= 3) {
            const std::string_view name =
                name_at > 0 ? std::string_view(line).substr(static_cast<std::size_t>(name_at))
                            : std::string_view();
            if (name == "[heap]") {
                into = &r.main_heap;
            } else if (name.empty() && start % kArenaHeapAlign == 0 && perms[0] == 'r') {
                into = &r.arenas;
            } else if (name.empty() || name.starts_with('[')) {
                into = &r.anonymous;
            } else {
                into = &r.files;
            }
        } else if (line.starts_with("Rss:") && into != nullptr) {
            const double mb = std::strtod(line.c_str() + 4, nullptr) * 1024 / 1e6;
            *into += mb;
            r.total += mb;
        }
    }
    return r;
}

struct Figures {
    Resident rss;
    double heap = 0;    // MB the allocator took from the system (arenas + own mappings)
    double in_use = 0;  // MB of it in use
};

Figures figures() {
    const struct mallinfo2 info = ::mallinfo2();
    return {resident(), static_cast<double>(info.arena + info.hblkhd) / 1e6,
            static_cast<double>(info.uordblks + info.hblkhd) / 1e6};
}

void print(const char* what, const Figures& f) {
    std::printf(
        "  %-21s %6.1f MB resident (main heap %5.1f, other arenas %5.1f, other anonymous %5.1f, "
        "files %5.1f)   allocator: %6.1f MB taken, %6.1f MB in use\n",
        what, f.rss.total, f.rss.main_heap, f.rss.arenas, f.rss.anonymous, f.rss.files, f.heap,
        f.in_use);
}

// The window, headless, on `folder`.
class Window {
public:
    explicit Window(std::string folder) : folder_(std::move(folder)) {}

    // Chooses the folder on the folder page, draws frames while it is read,
    // then the preview until it settles and the scan thread is gone.
    bool scan() {
        salvane::SalvboxApp& app = window_.app();
        window_.choose(folder_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (app.scan_rx && std::chrono::steady_clock::now() < deadline) {
            window_.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < 30; ++i) window_.frame();
        while (salvane::scan_workers_running() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !app.scan_rx && app.step == salvane::Step::Preview && !app.error;
    }

private:
    salvane::bench::HeadlessWindow window_;
    std::string folder_;
};

// Runs one case in this process; 0 when every scan ended on its preview.
int run(const Case& c, const std::string& folder, bool every) {
    Window window(folder);
    const Figures idle = figures();
    std::optional<Figures> first, last, highest;
    for (int i = 1; i <= c.scans; ++i) {
        if (!window.scan()) {
            std::fprintf(stderr, "scan %d did not end on the preview\n", i);
            return 1;
        }
        const Figures now = figures();
        if (!first) first = now;
        if (!highest || now.rss.total > highest->rss.total) highest = now;
        last = now;
        if (every) {
            const std::string label = "after scan " + std::to_string(i);
            print(label.c_str(), now);
        }
    }
    print("idle, before a scan", idle);
    print("after the first scan", *first);
    print("highest after a scan", *highest);
    const std::string label = "after scan " + std::to_string(c.scans);
    print(label.c_str(), *last);
    std::printf("  last / first: %.2f x   highest / first: %.2f x\n",
                last->rss.total / first->rss.total, highest->rss.total / first->rss.total);
    return 0;
}

// Writes the sample folder and runs the case in a child process, so that no
// case inherits the memory of another.
bool run_apart(const Case& c, bool every) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("salvane-bench-rescan-" + std::to_string(::getpid()) + "-" + std::to_string(c.employees));
    salvane::testing::SampleOptions options;
    options.employees = c.employees;
    if (auto written = salvane::testing::write_sample_folder(dir.string(), options); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return false;
    }
    std::printf("%u employees, %d scans of the same folder:\n", c.employees, c.scans);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const int code = run(c, dir.string(), every);
        std::fflush(stdout);
        ::_exit(code);
    }
    int status = 1;
    if (child > 0) ::waitpid(child, &status, 0);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    salvane::platform::allocate_from_one_heap();  // as the program's main does
    std::vector<Case> cases = {{30000, 40}, {45, 250}};
    Case only;
    bool every = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (auto n = salvane::bench::option(arg, "--employees")) {
            only.employees = static_cast<unsigned>(*n);
        } else if (auto n = salvane::bench::option(arg, "--scans")) {
            only.scans = static_cast<int>(*n);
        } else if (arg == "--every") {
            every = true;
        } else {
            std::fprintf(stderr, "usage: bench_rescan [--employees=N --scans=K] [--every]\n");
            return 2;
        }
    }
    if (only.employees > 0 && only.scans > 0) cases = {only};
    bool ok = true;
    for (const Case& c : cases) ok = run_apart(c, every) && ok;
    return ok ? 0 : 1;
}
