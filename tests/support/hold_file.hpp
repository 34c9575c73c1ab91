// Holds a file as the payroll program does while someone works in it, until
// the hold goes: opened without sharing. Only Windows has such holds
// (hold_file_win.cpp); POSIX systems lock nothing that a reader must respect,
// and hold_file gives nothing there. (Byte-range locks, which Windows also
// has, are not made here: Wine lets reads through them.)
#pragma once

#include <memory>
#include <string>

namespace salvane::testing {

// Null when the file cannot be held (or the system has no such hold).
std::shared_ptr<void> hold_file(const std::string& path);

}  // namespace salvane::testing
