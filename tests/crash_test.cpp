// The report of a fault: its message, the same on every system (the
// faults themselves: crash_test_posix.cpp, crash_test_win.cpp).
#include <gtest/gtest.h>

#include <string>

#include "system/crash_report.hpp"

namespace salvane {
namespace {

// The fixed opening of every message; each case's tail follows it directly, right after "code ".
constexpr const char* kLead =
    "Salvane s'est arr\u00EAt\u00E9 de fa\u00E7on inattendue. Les corrections en cours sont "
    "perdues : rouvrez le dossier de paie pour les refaire.\n\nPour signaler le probl\u00E8me, "
    "indiquez : code ";

// An address of 0 drops the " à l'adresse" part and a null module drops the file in brackets, but
// a named module prints even offset 0, as "+0x0".
TEST(CrashMessage, NamesTheCodeAndWhereInWhichProgramFile) {
    const struct {
        const char* name;
        const char* code;
        std::uintptr_t address;
        const char* module;
        std::uintptr_t offset;
        std::string tail;
    } cases[] = {
        {"in the program", "0xC0000005", 0x7FF6A1B2C3D4, "salvane.exe", 0x12C3D4,
         "0xC0000005 \u00E0 l'adresse 0x7FF6A1B2C3D4 (salvane.exe+0x12C3D4)."},
        {"in no known file", "SIGSEGV", 0x10, nullptr, 0, "SIGSEGV \u00E0 l'adresse 0x10."},
        {"no address", "abort", 0, "salvane.exe", 0, "abort."},
        {"address 0 offset 0 in the file", "SIGILL", 0x1000, "salvane", 0,
         "SIGILL \u00E0 l'adresse 0x1000 (salvane+0x0)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[1024];
        const std::size_t n = crash_message(out, sizeof out, c.code, c.address, c.module, c.offset);
        EXPECT_EQ(std::string(out), kLead + c.tail);
        // The returned count is the length written, without the ending NUL.
        EXPECT_EQ(n, std::string(out).size());
    }
}

TEST(CrashMessage, IsCutToItsBufferAndAlwaysEnded) {
    char small[12];
    // Twelve bytes hold 11 characters and the NUL, so the count is 11, what was written rather
    // than the message's full length.
    EXPECT_EQ(crash_message(small, sizeof small, "SIGSEGV", 1, nullptr, 0), 11u);
    EXPECT_EQ(std::string(small), "Salvane s'e");
    char none[1] = {'x'};
    // One byte leaves room for the NUL alone: the 'x' is overwritten and the count is 0.
    EXPECT_EQ(crash_message(none, sizeof none, "SIGSEGV", 1, nullptr, 0), 0u);
    EXPECT_EQ(none[0], '\0');
}

}  // namespace
}  // namespace salvane
