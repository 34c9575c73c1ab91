// lock_file.exe: holds files as the payroll program does while someone works
// in it, for the window tests under Wine. Usage: lock_file.exe FILE…
// Opens every FILE without sharing, prints "held" once it holds them all, then
// holds them until a line or the end of its standard input; 1 when a file
// cannot be held.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hold_file.hpp"
#include "platform/wide_win.hpp"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::shared_ptr<void>> held;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = salvane::platform::narrow(argv[i]);
        auto hold = salvane::testing::hold_file(arg);
        if (!hold) {
            std::fprintf(stderr, "cannot hold %s\n", arg.c_str());
            return 1;
        }
        held.push_back(std::move(hold));
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
    return 0;
}
