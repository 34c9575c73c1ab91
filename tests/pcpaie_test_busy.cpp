// The scan of a folder that another writer keeps changing, as PCPAIE does
// while the user works: slips added the way it adds them (memo text, record,
// header count) and, now and then, the whole slip table written anew. Scans
// run back to back meanwhile; each must give one state the folder was in, or
// say it could not (the folder kept changing, a table cut short) — never a
// result mixed from two states. The writer works through its own handles,
// on its own thread, as another program would through its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "dbf_writer.hpp"
#include "pcpaie.hpp"
#include "temp_dir.hpp"

namespace salvane {
namespace {

using testing::FieldSpec;

const std::vector<FieldSpec> kSlipFields = {
    {"MOIS", 'C', 6}, {"MATRICULE", 'C', 10}, {"MONTANTS", 'M', 10}};

// Slip i: 1 000,00 DA for employee 1 + i % 7, in a month of its own (at most
// three slips per quarter, so that months never saturate).
std::vector<std::string> slip(int i) {
    const int month = i % 12 + 1;
    const int year = 2000 + i / 12 % 100;
    const std::string mois = (month < 10 ? "0" : "") + std::to_string(month) + std::to_string(year);
    return {mois, std::to_string(1 + i % 7), "R500 1000"};
}

bool write_slips(const std::string& path, int count) {
    auto w = testing::DbfWriter::create(path, kSlipFields);
    if (!w) return false;
    for (int i = 0; i < count; ++i) w->add(slip(i));
    return w->finish().has_value();
}

// One state of the folder: every slip read whole, every month with its
// amount.
::testing::AssertionResult one_state(const ScanResult& r) {
    std::uint64_t months = 0;
    for (const EmployeeScan& e : r.employees)
        for (const auto& [year, quarters] : e.years)
            for (const QuarterAgg& q : quarters) {
                if (q.salary_cents != std::int64_t{q.months} * 100000)
                    return ::testing::AssertionFailure()
                           << e.matricule << " " << year << ": " << int{q.months} << " months, "
                           << q.salary_cents << " cents";
                months += q.months;
            }
    if (months != r.pay_records_read)
        return ::testing::AssertionFailure()
               << months << " months for " << r.pay_records_read << " slips";
    return ::testing::AssertionSuccess();
}

// What a scan may say when it could not read one state whole: the folder
// kept changing, or a table was caught cut short of its header (the window
// then says to try again once PCPAIE is closed); or it gives the state with
// alerts, shown before its figures.
bool said_clearly(const std::string& error) {
    return error.find(" change pendant la lecture \u2014 PCPAIE est en train de l'\u00E9crire. "
                      "Fermez PCPAIE puis r\u00E9essayez.") != std::string::npos ||
           error.starts_with("Cannot read header") ||
           error.starts_with("Cannot read field descriptor");
}

TEST(BusyFolder, EachScanGivesOneStateOfTheFolderOrSaysItCouldNot) {
    testing::TempDir f;
    constexpr int kFirst = 400;
    ASSERT_TRUE(testing::write_table(f.file("PERS0.DTA"), {{"MATRICULE", 'C', 10}},
                                     {{{"1"}}, {{"2"}}, {{"3"}}, {{"4"}}, {{"5"}}, {{"6"}}, {{"7"}}}));
    ASSERT_TRUE(write_slips(f.file("PAIES.DTA"), kFirst));

    // The two take turns by events, never by the clock: as each scan starts,
    // the writer makes up to three changes while it runs, falling before,
    // during or after its readings as the threads go; the next scan starts
    // once the folder has changed since the last.
    std::atomic<bool> done{false};
    std::atomic<bool> scanning{false};
    std::atomic<int> writes{0};
    std::atomic<int> scans{0};
    std::thread writer([&] {
        int slips = kFirst;
        for (int served = -1; !done.load();) {
            while (!done.load() && scans.load() == served) std::this_thread::yield();
            if (done.load()) break;
            served = scans.load();
            for (int k = 0; k < 3 && (k == 0 || scanning.load()); ++k) {
                // Mostly slips added one at a time; every fiftieth change,
                // the table and its memo written anew from nothing.
                const bool ok =
                    writes.load() % 50 == 49
                        ? write_slips(f.file("PAIES.DTA"), slips)
                        : testing::append_record(f.file("PAIES.DTA"), kSlipFields, slip(slips++))
                              .has_value();
                if (!ok) return;
                writes.fetch_add(1);
                std::this_thread::yield();
            }
        }
    });

    constexpr int kScans = 150;
    int whole = 0, refused = 0;
    for (int n = 0, seen = 0; n < kScans; ++n) {
        SCOPED_TRACE("scan " + std::to_string(n));
        while (writes.load() == seen) std::this_thread::yield();
        seen = writes.load();
        scanning.store(true);
        scans.fetch_add(1);
        const auto result = scan_pcpaie_folder(f.dir(), {});
        scanning.store(false);
        if (result && !result->alerts.empty()) {
            // A state met while the table is written anew, whose records are
            // on the disk before their texts: the preview says so first.
            ++refused;
        } else if (result) {
            // (Such a state may also hold its first slips only, read whole.)
            EXPECT_TRUE(one_state(*result));
            ++whole;
        } else {
            EXPECT_TRUE(said_clearly(result.error())) << result.error();
            ++refused;
        }
    }
    done.store(true);
    writer.join();
    // Reported, not required: how many scans met the writer depends on the machine.
    std::printf("%d scans of one state, %d refused or alerted, %d changes written\n", whole, refused,
                writes.load());
}

}  // namespace
}  // namespace salvane
