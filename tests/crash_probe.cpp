// A program that installs the report of a fault, then faults as told by its
// argument (null, abort, overflow; none ends normally). The message it would
// show in a box goes to its standard output instead, after "BOX:", for
// crash_test_win.cpp to read.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crash_report.hpp"

namespace {

void show_on_stdout(const char* text) {
    std::printf("BOX:%s", text);
    std::fflush(stdout);
}

// Calls itself until the stack runs out (the limit is never reached).
volatile int g_depth_limit = 1 << 30;
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depth_limit) return frame[0];
    return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    salvane::install_crash_report(show_on_stdout);
    const char* fault = argc > 1 ? argv[1] : "none";
    if (std::strcmp(fault, "null") == 0) *static_cast<volatile int*>(nullptr) = 1;
    if (std::strcmp(fault, "abort") == 0) std::abort();
    if (std::strcmp(fault, "overflow") == 0) return recurse(0);
    return 0;
}
