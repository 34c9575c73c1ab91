// The signed pack: the JSON file the user imports on the declaration platform,
// with the SHA-256 of its canonical compact body under "signature". Also the
// user's corrections (EmpFix), which the pack and the declared list share.
// A pack is built whole in memory (build_signed_pack, for the window) or
// written as it is made (write_signed_pack, for large companies on the
// command line): the same bytes either way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.hpp"
#include "pcpaie.hpp"

namespace salvane {

// The user's corrections of one employee; a present field replaces the scanned
// value, even when empty.
struct EmpFix {
    std::optional<std::string> nas;
    std::optional<std::string> last_name;
    std::optional<std::string> first_name;
    std::optional<std::string> birth_date;
    std::optional<std::string> hire_date;
    std::optional<std::string> exit_date;
    std::optional<std::string> function;
    bool operator==(const EmpFix&) const = default;
};

// Keyed by matricule.
using Fixes = std::map<std::string, EmpFix, std::less<>>;
using Exclusions = std::set<std::string, std::less<>>;

// What the caller passes besides the scan and the year. The export passes the
// four employer texts always present, trimmed.
struct PackInput {
    Exclusions excluded;
    Fixes fixes;
    std::optional<std::string> employer_number;  // used only when not empty
    std::optional<std::string> company_name;     // used when present, even empty
    std::optional<std::string> address;          // likewise
    std::optional<std::string> paying_centre;    // likewise
    bool include_no_cnas = false;
};

// The employer as written ("typeDeclaration" is always "N").
struct PackCompany {
    std::string employer_number;  // "matriculeEmployeur"
    std::string company_name;     // "raisonSociale"
    std::string address;          // "adresse"
    std::string paying_centre;    // "centrePayeur"
    bool operator==(const PackCompany&) const = default;
};

// One employee as written ("unite" is always "M"). A quarter is written when
// its salary is at least 1 centime or its month count is not 0.
struct PackEmployee {
    std::string nas;         // trimmed
    std::string last_name;   // "nom"
    std::string first_name;  // "prenom"
    std::string birth_date;  // "dateNaissance"
    std::string hire_date;   // "dateEntree"
    std::string exit_date;   // "dateSortie"
    std::string function;    // "fonction"
    std::array<std::optional<QuarterAgg>, 4> quarters;  // "quarters", members "1".."4"
    bool operator==(const PackEmployee&) const = default;
};

// Why an employee paid in the year is not in the pack.
enum class LeftOutReason : std::uint8_t {
    NoCnas,    // marked NO_CNAS, while the NO_CNAS employees are not included
    Excluded,  // excluded by the user
    NoPay,     // no quarter of the year with a salary or a month
};

// An employee of the year's payroll (the year among its years) that the pack
// leaves out, with the texts shown for it (corrections applied, NAS trimmed).
struct LeftOutEmployee {
    std::string matricule;
    std::string nas;
    std::string last_name;
    std::string first_name;
    LeftOutReason reason = LeftOutReason::NoPay;
    bool operator==(const LeftOutEmployee&) const = default;
};

// A quarter of the year that the payroll mass of the declared employees
// (payroll_mass of declared_effs) and the pack count differently, its salary
// not 0: the two select differently.
struct GapQuarter {
    enum class Side : std::uint8_t {
        // In the payroll mass, not in the pack: a quarter without a month and
        // with a negative salary (a regularisation) of a declared employee.
        MassOnly,
        // In the pack, not in the payroll mass: a quarter with months and a
        // negative salary of an employee with no positive salary in the year,
        // whom the pack writes and the declared list leaves out.
        PackOnly,
    };
    std::size_t row = 0;  // the employee's index in ScanResult.employees
    std::string matricule;
    std::string last_name;     // corrections applied
    std::string first_name;    // likewise
    std::uint8_t quarter = 1;  // 1..4
    std::int64_t salary_cents = 0;
    std::uint8_t months = 0;
    Side side = Side::MassOnly;
    bool operator==(const GapQuarter&) const = default;
};

// How the payroll mass stands to what the pack declares: the pack's total, and
// the quarters one counts and the other does not, with their sums. The payroll
// mass is the pack's total + mass_only_cents − pack_only_cents.
struct MassGap {
    std::int64_t pack_cents = 0;       // every salary the pack writes
    std::int64_t mass_only_cents = 0;  // the MassOnly quarters' salaries
    std::int64_t pack_only_cents = 0;  // the PackOnly quarters' salaries
    std::vector<GapQuarter> quarters;  // in the scan's order, then the quarters'
    // payroll mass − the pack's total
    std::int64_t difference() const;
    bool operator==(const MassGap&) const = default;
};

// What a pack holds, as its file writes it, and whom of the year's payroll it
// leaves out: what the printed summary of the pack shows.
struct PackDocument {
    std::uint32_t year = 0;
    PackCompany company;
    std::vector<PackEmployee> employees;  // in the file's order
    std::vector<LeftOutEmployee> left_out;  // in the scan's order
    MassGap mass_gap;       // how the payroll mass of the same state differs from it
    std::string signature;  // the file's "signature"
};

struct PackOutput {
    std::string file_name;  // salvbox-{year}-{matriculeEmployeur or "brouillon"}.salvbox
    std::string json;       // the whole file, UTF-8, no final newline
    std::size_t employee_count = 0;
    std::size_t missing_nas_count = 0;  // employees written with an empty "nas"
    PackDocument document;  // what `json` holds
};

namespace pack {

PackCompany pack_company(const ScanResult& scan, const PackInput& input);

// The employees the pack writes, in the scan's order. Unlike declared_effs, an
// employee with months but no positive salary is written.
std::vector<PackEmployee> pack_employees(const ScanResult& scan, std::uint32_t year,
                                         const PackInput& input);

// The employees of the year's payroll that pack_employees leaves out, in the
// scan's order, each with the first reason that applies (NO_CNAS, excluded,
// nothing in the year).
std::vector<LeftOutEmployee> left_out_employees(const ScanResult& scan, std::uint32_t year,
                                                const PackInput& input);

// How the payroll mass of the declared employees, for this year and these
// decisions, stands to the salaries pack_employees writes.
MassGap mass_gap(const ScanResult& scan, std::uint32_t year, const PackInput& input);

// Why the payroll mass differs from the pack's total, in words, each amount
// written by `amount`: "dont -43000.00 DA de régularisations sans mois, non
// reprises dans le pack", then, for PackOnly quarters, "hors … DA de
// trimestres avec mois de salariés sans salaire positif, repris dans le pack".
// Empty when no quarter is counted differently.
std::string mass_gap_reasons(const MassGap& gap,
                             const std::function<std::string(std::int64_t)>& amount);

// The text as a piece of a file name on any system: path separators, the
// characters Windows forbids and control characters become dashes.
std::string file_name_part(std::string_view text);

// A salary in centimes as dinars with two decimals: -150 gives "-1.50".
std::string salary_text(std::int64_t cents);

// SHA-256 of the bytes, as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The pack's file name, known before it is written, or "Aucun salarié payé en
// {year} dans ce dossier." when it would write no employee.
std::expected<std::string, std::string> pack_file_name(const ScanResult& scan, std::uint32_t year,
                                                       const PackInput& input);

// What a pack written as it is made tells once written.
struct SignedPack {
    std::string file_name;  // as pack_file_name
    std::string signature;  // the file's "signature"
    std::size_t employee_count = 0;
    std::size_t missing_nas_count = 0;  // employees written with an empty "nas"
};

// The pack's file, the bytes of build_signed_pack's `json`, handed to `out` in
// pieces as they are made: neither the file nor its compact body is ever held
// whole, the body's digest being computed as it goes. Fails as
// build_signed_pack does, before anything reaches `out` when no employee is
// written, and when `out` refused bytes.
std::expected<SignedPack, std::string> write_signed_pack(const ScanResult& scan, std::uint32_t year,
                                                         const PackInput& input,
                                                         const ByteSink& out);

// The pack's signature and counts alone, its file written nowhere.
std::expected<SignedPack, std::string> sign_pack(const ScanResult& scan, std::uint32_t year,
                                                 const PackInput& input);

// What the pack of this state holds, for its printed summary, with the
// signature of its file.
PackDocument pack_document(const ScanResult& scan, std::uint32_t year, const PackInput& input,
                           std::string signature);

// The whole pack, or "Aucun salarié payé en {year} dans ce dossier." when no
// employee is written.
std::expected<PackOutput, std::string> build_signed_pack(const ScanResult& scan,
                                                          std::uint32_t year,
                                                          const PackInput& input);

}  // namespace pack

}  // namespace salvane
