// Writes a realistic PCPAIE payroll folder (DOSSIER, RUBRIQUEX, VALEURS, PERS0,
// PAIES with PAIES.DBT) for new users, tests and benchmarks. The default folder
// is small and shows every kind of finding the declaration checks can produce;
// the output depends only on the options.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace salvane::testing {

struct SampleOptions {
    // Distinct employees of the folder (PAIES-only matricules included).
    unsigned employees = 45;
    // Pay years, the last one being `last_year`; every normal employee gets
    // twelve monthly slips per year.
    unsigned years = 3;
    std::uint64_t seed = 2025;
    unsigned last_year = 2025;
};

// Writes the tables into `dir` (created when missing). Existing tables of the
// same names are replaced.
std::expected<void, std::string> write_sample_folder(const std::string& dir,
                                                     const SampleOptions& options = {});

}  // namespace salvane::testing
