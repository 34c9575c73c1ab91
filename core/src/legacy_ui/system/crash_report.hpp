// The report of a fault that stops the program: the user is told in French
// that Salvane stopped, with the fault's code and address for a report, on
// the standard error stream and in a message box; the process then ends
// without leaving a memory dump, since its memory holds payroll data. One
// implementation per system (crash_report_posix.cpp, crash_report_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace salvane {

// Installs the report. Called first thing in main, before any thread or
// window exists.
void install_crash_report();

// The same, showing the message with `show` in place of the system's message
// box (for tests). On POSIX systems `show` runs in the watcher process that
// the report forks.
void install_crash_report(void (*show)(const char* text));

// The message of a fault, written into `out` (always ended by a NUL, cut to
// `size`) without allocating or calling anything a signal handler may not:
// `code` names the fault ("0xC0000005", "SIGSEGV"); `address` is where it
// happened (0: unknown); `module`, when not null, names the program file
// that holds the address, `offset` bytes into it. Gives the message's length.
std::size_t crash_message(char* out, std::size_t size, const char* code, std::uintptr_t address,
                          const char* module, std::uintptr_t offset) noexcept;

}  // namespace salvane
