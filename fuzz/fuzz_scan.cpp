// Fuzz target: the folder scan on a PCPAIE folder assembled from the input,
// compared with the second scan of scan_reference.hpp, then the declared list,
// the checks and the pack on what it found, for its two most recent years.
//
// Input: a PCPAIE folder as fuzz_support.hpp's write_scan_folder lays it out
// (a flags byte, then PERS0.DTA, PAIES.DTA, PAIES.DBT, DOSSIER.DTA,
// RUBRIQUEX.DTA, VALEURS.DTA cut at each kNext); its flag 4 includes the
// NO_CNAS employees in the declaration, its flag 32 makes memo texts past the
// 1 MiB bound.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "pcpaie.hpp"
#include "rules_checks.hpp"
#include "scan_reference.hpp"

namespace salvane::fuzz {
namespace {

ScratchFolder& scratch() {
    static ScratchFolder folder;
    return folder;
}

void check_result(const ScanResult& r) {
    // Employees in byte-wise ascending matricule order, each matricule once,
    // trimmed and not empty.
    for (std::size_t i = 0; i < r.employees.size(); ++i) {
        const EmployeeScan& e = r.employees[i];
        SALVANE_FUZZ_CHECK(!e.matricule.empty() && trim_ws(e.matricule) == e.matricule);
        if (i > 0) SALVANE_FUZZ_CHECK(r.employees[i - 1].matricule < e.matricule);
        SALVANE_FUZZ_CHECK(e.nas == digits(e.nas));
        SALVANE_FUZZ_CHECK(!e.nas_shortened || e.nas.size() == 12);
        for (const auto& [year, quarters] : e.years) {
            SALVANE_FUZZ_CHECK(year >= 1900 && year <= 2100);
            SALVANE_FUZZ_CHECK(std::find(r.years.begin(), r.years.end(), year) != r.years.end());
        }
    }
    // Years most recent first, each once, each some employee's.
    for (std::size_t i = 1; i < r.years.size(); ++i)
        SALVANE_FUZZ_CHECK(r.years[i - 1] > r.years[i]);
    for (const std::uint32_t year : r.years)
        SALVANE_FUZZ_CHECK(
            std::any_of(r.employees.begin(), r.employees.end(),
                        [&](const EmployeeScan& e) { return e.years.contains(year); }));
    SALVANE_FUZZ_CHECK(r.unreadable_periods <= r.pay_records_read);
    if (r.company) {
        SALVANE_FUZZ_CHECK(r.company->employer_number == digits(r.company->employer_number));
        SALVANE_FUZZ_CHECK(r.company->paying_centre == digits(r.company->paying_centre));
    }
}

}  // namespace
}  // namespace salvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvane;
    using namespace salvane::fuzz;
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string folder = scratch().fresh().string();
    write_scan_folder(folder, std::string_view(reinterpret_cast<const char*>(data), size));

    // Progress only moves forward, and ends at 100 when the scan succeeds.
    std::vector<ScanProgress> reports;
    const ProgressSink sink = [&](const ScanProgress& p) {
        SALVANE_FUZZ_CHECK(p.percent <= 100);
        SALVANE_FUZZ_CHECK(reports.empty() || p.percent >= reports.back().percent);
        reports.push_back(p);
    };
    const auto result = scan_pcpaie_folder(folder, sink);
    // The second scan finds the same employees, warnings, alerts, error and reports.
    const scan_reference::Scan expected = scan_reference::scan(folder);
    SALVANE_FUZZ_CHECK(result.has_value() == expected.result.has_value());
    SALVANE_FUZZ_CHECK(reports == expected.reports);
    if (!result) {
        SALVANE_FUZZ_CHECK(!result.error().empty() && result.error() == expected.result.error());
        return 0;
    }
    SALVANE_FUZZ_CHECK(result->company == expected.result->company);
    SALVANE_FUZZ_CHECK(result->employees == expected.result->employees);
    SALVANE_FUZZ_CHECK(result->years == expected.result->years);
    SALVANE_FUZZ_CHECK(result->warnings == expected.result->warnings);
    SALVANE_FUZZ_CHECK(result->alerts == expected.result->alerts);
    SALVANE_FUZZ_CHECK(result->pay_records_read == expected.result->pay_records_read);
    SALVANE_FUZZ_CHECK(result->unreadable_periods == expected.result->unreadable_periods);
    SALVANE_FUZZ_CHECK(reports.back().percent == 100);
    check_result(*result);

    PackInput input;
    input.include_no_cnas = (flags & 4) != 0;
    for (std::size_t y = 0; y < std::min<std::size_t>(result->years.size(), 2); ++y)
        check_declaration_and_pack(*result, result->years[y], input);
    return 0;
}
