// Holds a file as the payroll program does while someone works in it, until
// the hold goes: opened without sharing, or its whole length locked. Only
// Windows has such holds (hold_file_win.cpp); POSIX systems lock nothing that
// a reader must respect, and hold_file gives nothing there.
#pragma once

#include <memory>
#include <string>

namespace salvane::testing {

enum class Hold {
    Open,    // opened with no sharing at all: nobody else opens it
    Locked,  // opened shared, every byte locked: it opens, no read goes through
};

// Null when the file cannot be held (or the system has no such hold).
std::shared_ptr<void> hold_file(const std::string& path, Hold how);

}  // namespace salvane::testing
