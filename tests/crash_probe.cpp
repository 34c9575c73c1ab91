// A program that installs the report of a fault, then faults as told by its
// argument: null (a null write), abort, overflow (the stack overflows),
// main-stops (the main thread stops while another one runs on); none ends
// normally. The message it would
// show in a box goes to its standard output instead, after "BOX:", for
// crash_test_win.cpp to read.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/crash_report.hpp"

namespace {

// Written as it is, without the C runtime's text mode.
void show_on_stdout(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "BOX:", 4, &written, nullptr);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)),
              &written, nullptr);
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
    if (std::strcmp(fault, "main-stops") == 0) {
        CreateThread(nullptr, 0, [](void*) -> DWORD { Sleep(INFINITE); return 0; }, nullptr, 0,
                     nullptr);
        ExitThread(7);
    }
    return 0;
}
