// The declaration rules: NAS digits and CNAS key, dates, the declared employees
// of a reference year and every finding of the checks. No interface code here:
// the window calls these with its plain state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane {

// The ASCII digits of a text, in order.
std::string digits(std::string_view text);
// The CNAS key (1..99) of the first ten characters of a digit string.
std::optional<std::uint8_t> compute_cnas_key(std::string_view base);

enum class DateKind { Empty, Unreadable, Impossible, YearOnly, Valid };
struct DateStatus {
    DateKind kind = DateKind::Empty;
    std::optional<std::uint32_t> value;  // year * 10000 + month * 100 + day
    bool operator==(const DateStatus&) const = default;
};
DateStatus date_status(std::string_view text);

enum class Severity { Error, Warning };

struct Issue {
    std::optional<std::size_t> row;
    std::string message;
    Severity severity = Severity::Error;
    bool operator==(const Issue&) const = default;
};

namespace validate {
Issue err(std::optional<std::size_t> row, std::string message);
Issue warn(std::optional<std::size_t> row, std::string message);
}  // namespace validate

// One declared employee of the reference year, corrections applied. It views
// the scan's matricule: it must not outlive the ScanResult it came from.
struct Effective {
    std::array<std::int64_t, 4> salary_cents{};
    std::array<std::uint8_t, 4> months{};
    std::string_view matricule;
    std::size_t row = 0;
    std::string nas;
    std::string last_name;
    std::string first_name;
    std::string birth_date;
    std::string hire_date;
    std::string exit_date;
};

// What the declared list and the checks read of the application state.
struct DeclarationState {
    const ScanResult* scan = nullptr;
    std::uint32_t year = 0;
    const Exclusions* excluded = nullptr;
    const Fixes* fixes = nullptr;
    bool include_no_cnas = false;
};

std::vector<Effective> declared_effs(const DeclarationState& state);

struct EmployerFields {
    std::string_view employer_number;
    std::string_view company_name;
    std::string_view paying_centre;
};

struct Findings {
    std::vector<Issue> errors;
    std::vector<Issue> warnings;
};
Findings check_declaration(const EmployerFields& employer, std::uint32_t year,
                           const std::vector<Effective>& declared);

// The NAS shown for an employee: the corrected one when stored, else the scanned one.
std::string nas_of(const Fixes& fixes, std::string_view matricule, std::string_view scanned_nas);

// Saturating sum of centimes.
std::int64_t add_cents(std::int64_t a, std::int64_t b);

}  // namespace salvane
