// The declaration rules: NAS digits and CNAS key, dates, the declared employees
// of a reference year, the payroll mass and every finding of the checks. No
// interface code here: the window's `issues()`, `declared_effs()` and `nas_of()`
// call these with its plain state, and so does salvane-cli.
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

// ---- NAS -------------------------------------------------------------------

// The ASCII digits "0".."9" of a text, in order; everything else (Arabic-Indic
// digits included) is dropped.
std::string digits(std::string_view text);

// The CNAS key of a ten-digit base: `base` is read through its first ten
// characters, which must all be ASCII digits (else std::nullopt). With
// S = 2 × (d1 + d3 + d5 + d7 + d9) + (d2 + d4 + d6 + d8 + d10), the key is
// 99 − S (1..99) when S < 99, and std::nullopt when S ≥ 99.
std::optional<std::uint8_t> compute_cnas_key(std::string_view base);

// ---- dates -----------------------------------------------------------------

enum class DateKind { Empty, Unreadable, Impossible, YearOnly, Valid };

struct DateStatus {
    DateKind kind = DateKind::Empty;
    // year × 10000 + month × 100 + day; set for Impossible, YearOnly, Valid.
    std::optional<std::uint32_t> value;
    bool operator==(const DateStatus&) const = default;
};

// Reads JJ/MM/AAAA or AAAA/MM/JJ (separators "-", "." or "/", mixed allowed)
// or eight digits JJMMAAAA, after trimming Unicode white space.
DateStatus date_status(std::string_view text);

// ---- findings --------------------------------------------------------------

enum class Severity { Error, Warning };

struct Issue {
    std::optional<std::size_t> row;  // the employee's index in ScanResult.employees
    std::string message;
    Severity severity = Severity::Error;
    bool operator==(const Issue&) const = default;
};

namespace validate {
Issue err(std::optional<std::size_t> row, std::string message);
Issue warn(std::optional<std::size_t> row, std::string message);
}  // namespace validate

// ---- declared employees ----------------------------------------------------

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

// What the declared list reads of the application state. A null `scan` means
// no scan (empty list); a null `excluded` or `fixes` reads as empty.
struct DeclarationState {
    const ScanResult* scan = nullptr;
    std::uint32_t year = 0;
    const Exclusions* excluded = nullptr;
    const Fixes* fixes = nullptr;
    bool include_no_cnas = false;
};

// The employees of the scan, in its order, that have a quarter of `year` with
// a salary of at least 1 centime, are not excluded, and are not NO_CNAS unless
// `include_no_cnas` is on; each text taken from the fix when present.
std::vector<Effective> declared_effs(const DeclarationState& state);

// Whether a year's quarters hold a salary of at least 1 centime, which an
// employee must have in the year to be declared.
bool has_positive_salary(const YearQuarters& quarters);

// The payroll mass of the preview: T1..T4 of every declared employee, in order,
// added with add_cents.
std::int64_t payroll_mass(const std::vector<Effective>& declared);

// The employer texts as the window holds them (untrimmed).
struct EmployerFields {
    std::string_view employer_number;
    std::string_view company_name;
    std::string_view paying_centre;
};

struct Findings {
    std::vector<Issue> errors;
    std::vector<Issue> warnings;
    bool operator==(const Findings&) const = default;
};

// Every finding of the declaration, each list in the order the rules produce
// them: the employer first, then each declared employee in turn. `year` 0
// disables the birth-year plausibility rule.
Findings check_declaration(const EmployerFields& employer, std::uint32_t year,
                           const std::vector<Effective>& declared);

// The same in its two parts, which depend on nothing of each other: the
// employer's findings, and the declared employees'. check_declaration is the
// first followed by the second, list by list. The window keeps the
// employees' findings while only the employer's fields are typed in.
Findings check_employer_fields(const EmployerFields& employer);
Findings check_employees(std::uint32_t year, const std::vector<Effective>& declared);

// The NAS shown for an employee: the corrected one when stored, else the scanned one.
std::string nas_of(const Fixes& fixes, std::string_view matricule, std::string_view scanned_nas);

// Sum of centimes that saturates at the signed 64-bit limits instead of wrapping.
std::int64_t add_cents(std::int64_t a, std::int64_t b);

}  // namespace salvane
