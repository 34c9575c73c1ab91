// The accountant's batch in the window: a parent folder of client folders
// chosen on the folder page, every folder read one after the other on the
// batch thread while the window draws its frames, the real update() drawn
// headless (a toolkit context with its font atlas, no GL); the allocator set
// up as the program's main sets it. Reports:
//   - the time the whole batch took to read;
//   - the frames drawn meanwhile: how many, their median, 99th percentile and
//     longest time (the window must not stutter while folders are read);
//   - the resident memory: before, its highest while the batch was read and
//     after, beside the highest while one of its folders alone is read in
//     the same window (the batch keeps each folder's report, not its scan,
//     so the batch's memory is that of its largest folder, not their sum).
// Two cases, each in a process of its own: 100 folders of 45 employees, 10
// of 10 000.
//
//   bench_batch [--folders=N --employees=M]
#include <imgui.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
using Clock = std::chrono::steady_clock;

struct Case {
    unsigned folders = 0;
    unsigned employees = 0;
};

// The resident memory in MB (/proc/self/statm).
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

struct Reading {
    double seconds = 0;
    std::vector<double> frames_ms;
    double highest_mb = 0;
    bool ok = false;
};

// Chooses `folder` on the folder page of `window` and draws frames, about 60
// a second, until it is read (and every folder below it, for a batch).
Reading read(salvane::bench::HeadlessWindow& window, const std::string& folder, bool batch) {
    salvane::SalvboxApp& app = window.app();
    Reading r;
    const Clock::time_point began = Clock::now();
    window.choose(folder);
    const Clock::time_point deadline = began + std::chrono::minutes(10);
    while (app.scan_rx && Clock::now() < deadline) {
        const Clock::time_point frame_began = Clock::now();
        window.frame();
        r.frames_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - frame_began).count());
        r.highest_mb = std::max(r.highest_mb, resident_mb());
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    for (int i = 0; i < 30; ++i) window.frame();
    r.highest_mb = std::max(r.highest_mb, resident_mb());
    const bool batch_read = app.batch && !app.batch->job &&
                            std::all_of(app.batch->rows.begin(), app.batch->rows.end(),
                                        [](const salvane::BatchRow& row) { return row.judged; });
    r.ok = !app.scan_rx && (batch ? batch_read : static_cast<bool>(app.scan) && !app.error);
    return r;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

void print_frames(const char* what, const Reading& r) {
    std::printf("  %-26s %7.2f s, %5zu frames: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
                what, r.seconds, r.frames_ms.size(), percentile(r.frames_ms, 0.5),
                percentile(r.frames_ms, 0.99), percentile(r.frames_ms, 1.0));
}

// One case in this process: the batch read first, then its first folder
// alone in a window of its own (so that neither reading leaves its memory
// to the other's figure, each in a child process).
int run(const fs::path& parent, bool alone) {
    salvane::bench::HeadlessWindow window;
    const double idle = resident_mb();
    const Reading r = alone ? read(window, (parent / "CLIENT001").string(), false)
                            : read(window, parent.string(), true);
    if (!r.ok) {
        std::fprintf(stderr, "the reading did not end as expected\n");
        return 1;
    }
    print_frames(alone ? "its first folder alone" : "the whole batch", r);
    std::printf("  %-26s %6.1f MB idle, %6.1f MB highest while read, %6.1f MB after\n", "", idle,
                r.highest_mb, resident_mb());
    return 0;
}

bool run_child(const fs::path& parent, bool alone) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        const int code = run(parent, alone);
        std::fflush(stdout);
        ::_exit(code);
    }
    int status = 1;
    if (child > 0) ::waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run_case(const Case& c) {
    const fs::path parent = fs::temp_directory_path() /
                            ("salvane-bench-batch-" + std::to_string(::getpid()) + "-" +
                             std::to_string(c.folders) + "x" + std::to_string(c.employees));
    salvane::testing::SampleOptions options;
    options.employees = c.employees;
    for (unsigned i = 1; i <= c.folders; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "CLIENT%03u", i);
        options.seed = 2025 + i;
        if (auto written = salvane::testing::write_sample_folder((parent / name).string(), options);
            !written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return false;
        }
    }
    std::printf("%u folders of %u employees:\n", c.folders, c.employees);
    const bool ok = run_child(parent, false) && run_child(parent, true);
    std::error_code ignored;
    fs::remove_all(parent, ignored);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    salvane::platform::allocate_from_one_heap();  // as the program's main does
    std::vector<Case> cases = {{100, 45}, {10, 10000}};
    Case only;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (auto n = salvane::bench::option(arg, "--folders")) {
            only.folders = static_cast<unsigned>(*n);
        } else if (auto n = salvane::bench::option(arg, "--employees")) {
            only.employees = static_cast<unsigned>(*n);
        } else {
            std::fprintf(stderr, "usage: bench_batch [--folders=N --employees=M]\n");
            return 2;
        }
    }
    if (only.folders > 0 && only.employees > 0) cases = {only};
    bool ok = true;
    for (const Case& c : cases) ok = run_case(c) && ok;
    return ok ? 0 : 1;
}
