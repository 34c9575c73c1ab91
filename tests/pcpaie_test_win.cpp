// Tests of the folder scan that need what only Windows has: tables and the
// memo file held by another program, opened without sharing, as the payroll
// program holds them while someone works in it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "hold_file.hpp"
#include "pcpaie.hpp"
#include "platform/files.hpp"
#include "sample_folder.hpp"
#include "temp_dir.hpp"

namespace salvane {
namespace {

// The scan stops on the held file, naming it with the reader's text, and
// tells that another program holds it; the folder reads again once it is let go.
TEST(Scan, AFileHeldByAnotherProgramStopsTheScanUntilItIsLetGo) {
    const char* const held_files[] = {"PAIES.DTA", "PERS0.DTA", "PAIES.DBT", "RUBRIQUEX.DTA"};
    testing::TempDir dir;
    ASSERT_TRUE(testing::write_sample_folder(dir.dir()).has_value());
    const auto whole = scan_pcpaie_folder(dir.dir(), {});
    ASSERT_TRUE(whole.has_value()) << whole.error();
    for (const char* file : held_files) {
        SCOPED_TRACE(file);
        {
            const auto held = testing::hold_file(dir.file(file));
            ASSERT_NE(held, nullptr);
            ScanFailure failure;
            const auto scanned = scan_pcpaie_folder(dir.dir(), {}, &failure);
            ASSERT_FALSE(scanned.has_value());
            EXPECT_EQ(failure.table, file);
            EXPECT_EQ(failure.why.kind, DbfFailure::Kind::Open);
            ASSERT_TRUE(failure.why.system.has_value());
            EXPECT_TRUE(platform::is_in_use(*failure.why.system)) << failure.why.system->code;
            EXPECT_EQ(platform::describe_fr(*failure.why.system),
                      "le fichier est utilis\u00E9 par un autre programme");
            EXPECT_EQ(scanned.error(), "Cannot open " + dir.file(file) + ": " +
                                           platform::describe(*failure.why.system));
        }
        const auto again = scan_pcpaie_folder(dir.dir(), {});
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(*again, *whole);
    }
}

}  // namespace
}  // namespace salvane
