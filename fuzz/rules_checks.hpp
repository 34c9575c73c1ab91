// The declared list, the checks and the signed pack run on one scan result
// and one set of user choices, with what ties them together checked: the
// declared employees are paid ones of the year in scan order, findings name
// declared rows only, the pack writes at least every declared employee, and
// its signature is the SHA-256 of its compact body.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "dbf.hpp"
#include "fuzz_support.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"
#include "validate.hpp"

namespace salvane::fuzz {

// The status of a date text is checked against the text itself: Empty exactly when it trims to
// nothing, a value exactly for the Impossible, YearOnly and Valid kinds, and a Valid value read as
// a number whose last four decimal digits give month and day, so 20240315 gives month 3 and day
// 15.
inline void check_date_reading(std::string_view text) {
    const DateStatus s = date_status(text);
    SALVANE_FUZZ_CHECK((s.kind == DateKind::Empty) == trim_ws(text).empty());
    const bool has_value =
        s.kind == DateKind::Impossible || s.kind == DateKind::YearOnly || s.kind == DateKind::Valid;
    SALVANE_FUZZ_CHECK(s.value.has_value() == has_value);
    if (s.kind == DateKind::Valid) {
        const std::uint32_t month = *s.value / 100 % 100;
        const std::uint32_t day = *s.value % 100;
        SALVANE_FUZZ_CHECK(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    }
}

// The pack must parse as JSON and hold its signature as a string that is also its last member,
// which ordered_json keeps in written order. With the signature erased, the body dumped compact
// (indent -1, no ASCII escaping, strict UTF-8 handling) must hash to it.
inline void check_pack_file(const PackOutput& pack, std::size_t employees) {
    using Json = nlohmann::ordered_json;
    Json doc;
    try {
        doc = Json::parse(pack.json);
    } catch (const Json::exception& e) {
        std::fprintf(stderr, "pack does not parse: %s\n", e.what());
        // A string literal is true, so its negation always fails the check, after the parser's
        // message has been printed.
        SALVANE_FUZZ_CHECK(!"the pack is JSON");
    }
    SALVANE_FUZZ_CHECK(doc.is_object() && doc.contains("signature") &&
                       doc["signature"].is_string());
    SALVANE_FUZZ_CHECK(doc.back().is_string() && doc.back() == doc["signature"]);
    const std::string signature = doc["signature"];
    doc.erase("signature");
    const std::string body = doc.dump(-1, ' ', false, Json::error_handler_t::strict);
    SALVANE_FUZZ_CHECK(pack::sha256_hex(body) == signature);
    // The pack's employee array must be exactly as long as the written list passed in.
    SALVANE_FUZZ_CHECK(doc["employees"].is_array() && doc["employees"].size() == employees);
}

inline void check_declaration_and_pack(const ScanResult& scan, std::uint32_t year,
                                       const PackInput& input) {
    const DeclarationState state{&scan, year, &input.excluded, &input.fixes, input.include_no_cnas};
    const std::vector<Effective> declared = declared_effs(state);
    std::set<std::size_t> rows;
    for (const Effective& e : declared) {
        SALVANE_FUZZ_CHECK(e.row < scan.employees.size());
        // Rows must rise strictly, so declared employees follow scan order with none twice; the
        // set also serves the findings check below.
        SALVANE_FUZZ_CHECK(rows.empty() || *rows.rbegin() < e.row);
        rows.insert(e.row);
        const EmployeeScan& emp = scan.employees[e.row];
        SALVANE_FUZZ_CHECK(e.matricule == emp.matricule);
        const auto paid = emp.years.find(year);
        SALVANE_FUZZ_CHECK(paid != emp.years.end());
        bool any = false;
        // Every quarter matches the scan's figures for that year exactly, and at least one quarter
        // has a salary of one centime or more.
        for (std::size_t q = 0; q < 4; ++q) {
            SALVANE_FUZZ_CHECK(e.salary_cents[q] == paid->second[q].salary_cents);
            SALVANE_FUZZ_CHECK(e.months[q] == paid->second[q].months);
            any = any || e.salary_cents[q] >= 1;
        }
        SALVANE_FUZZ_CHECK(any);
        // Excluded matricules never appear, and NO_CNAS employees appear only when the user chose
        // to include them.
        SALVANE_FUZZ_CHECK(!input.excluded.contains(emp.matricule));
        SALVANE_FUZZ_CHECK(!emp.no_cnas || input.include_no_cnas);
        SALVANE_FUZZ_CHECK(e.nas == nas_of(input.fixes, emp.matricule, emp.nas));
        for (const std::string* date : {&e.birth_date, &e.hire_date, &e.exit_date})
            check_date_reading(*date);
        // When the NAS digits yield a key, it lies in 1–99.
        if (const auto key = compute_cnas_key(digits(e.nas)))
            SALVANE_FUZZ_CHECK(*key >= 1 && *key <= 99);
    }
    (void)payroll_mass(declared);

    const PackCompany company = pack::pack_company(scan, input);
    const EmployerFields employer{company.employer_number, company.company_name,
                                  company.paying_centre};
    const Findings findings = check_declaration(employer, year, declared);
    for (const auto* list : {&findings.errors, &findings.warnings})
        for (const Issue& issue : *list) {
            SALVANE_FUZZ_CHECK(issue.severity ==
                               (list == &findings.errors ? Severity::Error : Severity::Warning));
            // A finding may name no row, but any row it names must be a declared one.
            SALVANE_FUZZ_CHECK(!issue.row || rows.contains(*issue.row));
            SALVANE_FUZZ_CHECK(!issue.message.empty());
        }

    const std::vector<PackEmployee> written = pack::pack_employees(scan, year, input);
    // The writer may hold more employees than are declared, never fewer.
    SALVANE_FUZZ_CHECK(written.size() >= declared.size());
    const auto pack = pack::build_signed_pack(scan, year, input);
    if (!pack) {
        // A failed build must come with an empty written list and a non-empty error text.
        SALVANE_FUZZ_CHECK(written.empty() && !pack.error().empty());
        return;
    }
    SALVANE_FUZZ_CHECK(pack->employee_count == written.size());
    std::size_t missing = 0;
    // missing counts the written employees whose NAS is empty.
    for (const PackEmployee& e : written) missing += e.nas.empty();
    SALVANE_FUZZ_CHECK(pack->missing_nas_count == missing);
    SALVANE_FUZZ_CHECK(pack->file_name.starts_with("salvbox-" + std::to_string(year) + "-"));
    check_pack_file(*pack, written.size());
}

}  // namespace salvane::fuzz
