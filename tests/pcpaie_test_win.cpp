// Tests of the folder scan that need what only Windows has: tables and the
// memo file held by another program, opened without sharing or locked whole,
// as the payroll program holds them while someone works in it.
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
    using Kind = DbfFailure::Kind;
    const struct {
        const char* file;
        testing::Hold how;
        Kind kind;
        const char* text;  // the reader's text, before the path
    } cases[] = {
        {"PAIES.DTA", testing::Hold::Open, Kind::Open, "Cannot open "},
        {"PERS0.DTA", testing::Hold::Open, Kind::Open, "Cannot open "},
        {"PAIES.DBT", testing::Hold::Open, Kind::Open, "Cannot open "},
        {"PAIES.DBT", testing::Hold::Locked, Kind::Read, "Cannot read "},
        {"PAIES.DTA", testing::Hold::Locked, Kind::Read, "Cannot read header: "},
    };
    testing::TempDir dir;
    ASSERT_TRUE(testing::write_sample_folder(dir.dir()).has_value());
    const auto whole = scan_pcpaie_folder(dir.dir(), {});
    ASSERT_TRUE(whole.has_value()) << whole.error();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.how == testing::Hold::Open ? " open" : " locked"));
        {
            const auto held = testing::hold_file(dir.file(c.file), c.how);
            ASSERT_NE(held, nullptr);
            ScanFailure failure;
            const auto scanned = scan_pcpaie_folder(dir.dir(), {}, &failure);
            ASSERT_FALSE(scanned.has_value());
            EXPECT_EQ(failure.table, c.file);
            EXPECT_EQ(failure.why.kind, c.kind);
            ASSERT_TRUE(failure.why.system.has_value());
            EXPECT_TRUE(platform::is_in_use(*failure.why.system)) << failure.why.system->code;
            EXPECT_EQ(platform::describe_fr(*failure.why.system),
                      "le fichier est utilis\u00E9 par un autre programme");
            EXPECT_TRUE(scanned.error().starts_with(c.text)) << scanned.error();
        }
        const auto again = scan_pcpaie_folder(dir.dir(), {});
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(*again, *whole);
    }
}

}  // namespace
}  // namespace salvane
