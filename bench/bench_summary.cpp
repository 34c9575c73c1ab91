// The printed summary of a pack, made whole (faces loaded, pages planned and
// drawn, the file written into memory) for packs of 45, 10 000 and 30 000
// employees paid in every quarter, one in ten named in Arabic (joined and
// ordered on the way) and one in fifty left out of the pack:
//   BM_Summary   build_summary_pdf; the counters give its pages and bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "pack.hpp"
#include "summary.hpp"

namespace {

// Fifteen last names, picked by i % 15; several carry accented letters, so the summary draws text
// beyond ASCII.
constexpr const char* kLastNames[] = {"AÏT AHMED", "BENAÏSSA", "BOUCHÈNE", "CHÉRIF",   "LAÏDI",
                                      "HADJ-SAÏD", "MÉBARKI",  "FÉRAOUN",  "AMROUCHE", "OUALI",
                                      "ZERROUKI",  "KACI",     "SAÂDI",    "DJEBBAR",  "RAHMANI"};
// Picked by (i / 15) % 15 beside the last name's i % 15, so a pair of Latin names comes back only
// every 225 employees.
constexpr const char* kFirstNames[] = {"Mohamed", "Saïd",  "Fatiha", "Rachida", "Karim",
                                       "Nadia",   "Amar",  "Lounès", "Idir",    "Yasmine",
                                       "Hélène",  "Farès", "Kahina", "Aksel",   "Brahim"};
// The last names of employees with i % 10 == 7, picked by i % 3.
constexpr const char* kArabicLastNames[] = {"\u0628\u0646 \u0639\u0644\u064A",
                                            "\u0645\u0631\u0627\u062F", "\u0633\u0639\u064A\u062F"};
// Their first names, picked by (i / 3) % 3.
constexpr const char* kArabicFirstNames[] = {"\u0645\u062D\u0645\u062F", "\u0641\u0627\u0637\u0645\u0629",
                                             "\u0623\u0645\u064A\u0646\u0629"};

// Builds the same pack for a given count every time, from the index alone. Left-out employees (i %
// 50 == 13) always have i % 10 == 3, so they are never among the Arabic ones. For 45 employees,
// only i = 13 is left out, leaving 44 employees, and i = 7, 17, 27 and 37 are Arabic; 10 000 gives
// 200 left out and 30 000 gives 600.
salvane::PackDocument company(unsigned employees) {
    salvane::PackDocument doc;
    doc.year = 2025;
    doc.company = {"0612345678", "SARL Tissages de la Soummam",
                   "Zone d'activit\u00E9s, lot n\u00B0 14 Akbou (B\u00E9ja\u00EFa)", "0610"};
    doc.signature = "28cc8ee0eca9624b5e6bd7e3aa5bd5d4792543471e0cff84a99e8c1ae8d8ee77";
    for (unsigned i = 0; i < employees; ++i) {
        const bool arabic = i % 10 == 7;
        if (i % 50 == 13) {
            doc.left_out.push_back({std::to_string(100000 + i), "", kLastNames[i % 15],
                                    kFirstNames[(i / 15) % 15], salvane::LeftOutReason::NoCnas});
            continue;
        }
        salvane::PackEmployee e;
        // The step 7919 keeps each number distinct and twelve digits long: i = 2 gives
        // 600000015838, and i = 29 999 gives 600237562081.
        e.nas = std::to_string(600000000000ULL + i * 7919ULL);
        e.last_name = arabic ? kArabicLastNames[i % 3] : kLastNames[i % 15];
        e.first_name = arabic ? kArabicFirstNames[(i / 3) % 3] : kFirstNames[(i / 15) % 15];
        // The year runs from 1960 to 1999, the month from 01 to 09 and the day from 10 to 19; i =
        // 45 gives "1965-01-15".
        e.birth_date = "19" + std::to_string(60 + i % 40) + "-0" + std::to_string(1 + i % 9) + "-1" +
                       std::to_string(i % 10);
        e.hire_date = "2010-07-14";
        // Employees 0, 17, 34, and so on have left during the year; i = 17 is also Arabic.
        e.exit_date = i % 17 == 0 ? "2025-09-30" : "";
        for (std::size_t q = 0; q < 4; ++q) {
            // Amounts lie between 10 500 000 and 70 499 999 and differ by quarter; i = 1, q = 0
            // gives 10 503 571.
            e.quarters[q] = salvane::QuarterAgg{
                static_cast<std::int64_t>(10500000 + (i * 3571 + q * 977) % 60000000), 3};
        }
        doc.employees.push_back(std::move(e));
    }
    return doc;
}

void BM_Summary(benchmark::State& state) {
    // Built before the loop, so only build_summary_pdf is timed.
    const salvane::PackDocument doc = company(static_cast<unsigned>(state.range(0)));
    const salvane::DateTime made{2026, 1, 15, 9, 30};
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto pdf = salvane::build_summary_pdf(doc, "salvbox-2025-0612345678.salvbox", made);
        if (!pdf) {
            state.SkipWithError(pdf.error().c_str());
            return;
        }
        bytes = pdf->size();
        benchmark::DoNotOptimize(pdf->data());
    }
    // The layout is computed after the loop, outside the timed runs.
    state.counters["pages"] = static_cast<double>(salvane::summary_layout(doc).pages);
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Summary)
    ->ArgName("employees")
    ->Arg(45)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
