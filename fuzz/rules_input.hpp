// The bytes of the rules target: a scan result, a reference year and the
// user's choices (corrections, exclusions, employer texts) in a plain layout
// that the seed writer can also produce from a real scan. Reading never fails:
// past the end every number reads 0 and every text empty.
//
// Layout (numbers little-endian, a text is a length byte and its bytes):
//   u8 flags: 1 company, 2 include NO_CNAS, 4 8 16 32 the employer number,
//             company name, address and paying centre given by the user
//   u16 year · company: 4 texts · the user's employer texts, as flagged
//   u8 employees (at most 32), each: 8 texts (matricule, last name, first
//     name, NAS, birth, hire and exit dates, function), u8 flags (1 NO_CNAS,
//     2 NAS shortened, 4 PAIES only), u8 years (at most 4), each: u16 year
//     and 4 × (i64 centimes, u8 months)
//   u8 corrections (at most 8), each: u8 employee (its matricule; 255 or an
//     employee past the last: a text follows), u8 fields present (bits 0–6:
//     NAS, last name, first name, birth, hire, exit, function), those texts
//   u8 exclusions (at most 8), each: u8 employee, as for corrections
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane::fuzz {

struct RulesCase {
    ScanResult scan;
    std::uint32_t year = 0;
    PackInput input;
};

namespace rules_layout {

inline constexpr std::size_t kMaxEmployees = 32;
inline constexpr std::size_t kMaxYears = 4;
inline constexpr std::size_t kMaxChoices = 8;
inline constexpr std::uint8_t kOtherMatricule = 255;

// The EmpFix fields in the order of their bits.
inline constexpr std::optional<std::string> EmpFix::*kFixFields[] = {
    &EmpFix::nas,       &EmpFix::last_name, &EmpFix::first_name, &EmpFix::birth_date,
    &EmpFix::hire_date, &EmpFix::exit_date, &EmpFix::function};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t number(std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            if (pos_ < bytes_.size())
                value |= std::uint64_t{static_cast<unsigned char>(bytes_[pos_++])} << (8 * i);
        return value;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
    std::int64_t i64() { return static_cast<std::int64_t>(number(8)); }
    std::string text() {
        const std::size_t size = std::min<std::size_t>(u8(), bytes_.size() - pos_);
        std::string out(bytes_.substr(pos_, size));
        pos_ += size;
        return out;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

class Writer {
public:
    void number(std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            bytes_.push_back(static_cast<char>(value >> (8 * i)));
    }
    void u8(std::uint8_t v) { number(v, 1); }
    void u16(std::uint16_t v) { number(v, 2); }
    void i64(std::int64_t v) { number(static_cast<std::uint64_t>(v), 8); }
    // Texts longer than a length byte says are cut.
    void text(std::string_view t) {
        t = t.substr(0, 255);
        u8(static_cast<std::uint8_t>(t.size()));
        bytes_.append(t);
    }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

}  // namespace rules_layout

inline RulesCase read_rules_case(std::string_view bytes) {
    rules_layout::Reader in(bytes);
    RulesCase c;
    const std::uint8_t flags = in.u8();
    c.input.include_no_cnas = (flags & 2) != 0;
    c.year = in.u16();
    if ((flags & 1) != 0) {
        ScanCompany company;
        company.employer_number = in.text();
        company.company_name = in.text();
        company.address = in.text();
        company.paying_centre = in.text();
        c.scan.company = std::move(company);
    }
    if ((flags & 4) != 0) c.input.employer_number = in.text();
    if ((flags & 8) != 0) c.input.company_name = in.text();
    if ((flags & 16) != 0) c.input.address = in.text();
    if ((flags & 32) != 0) c.input.paying_centre = in.text();

    const std::size_t employees = std::min<std::size_t>(in.u8(), rules_layout::kMaxEmployees);
    for (std::size_t i = 0; i < employees; ++i) {
        EmployeeScan e;
        for (std::string* field : {&e.matricule, &e.last_name, &e.first_name, &e.nas, &e.birth_date,
                                   &e.hire_date, &e.exit_date, &e.function})
            *field = in.text();
        const std::uint8_t marks = in.u8();
        e.no_cnas = (marks & 1) != 0;
        e.nas_shortened = (marks & 2) != 0;
        e.paies_only = (marks & 4) != 0;
        const std::size_t years = std::min<std::size_t>(in.u8(), rules_layout::kMaxYears);
        for (std::size_t y = 0; y < years; ++y) {
            YearQuarters& quarters = e.years[in.u16()];
            for (QuarterAgg& q : quarters) {
                q.salary_cents = in.i64();
                q.months = in.u8();
            }
        }
        c.scan.employees.push_back(std::move(e));
    }
    const auto matricule = [&](std::uint8_t at) {
        return at < c.scan.employees.size() ? c.scan.employees[at].matricule : in.text();
    };
    const std::size_t fixes = std::min<std::size_t>(in.u8(), rules_layout::kMaxChoices);
    for (std::size_t i = 0; i < fixes; ++i) {
        const std::string key = matricule(in.u8());
        const std::uint8_t present = in.u8();
        EmpFix fix;
        for (std::size_t f = 0; f < std::size(rules_layout::kFixFields); ++f)
            if ((present >> f) & 1) fix.*rules_layout::kFixFields[f] = in.text();
        c.input.fixes.insert_or_assign(key, std::move(fix));
    }
    const std::size_t exclusions = std::min<std::size_t>(in.u8(), rules_layout::kMaxChoices);
    for (std::size_t i = 0; i < exclusions; ++i) c.input.excluded.insert(matricule(in.u8()));
    return c;
}

// The bytes that read back as `c`, as far as the layout's limits allow (at
// most 32 employees, 4 years each, texts of 255 bytes, 8 choices of each kind).
inline std::string write_rules_case(const RulesCase& c) {
    rules_layout::Writer out;
    const PackInput& in = c.input;
    out.u8(static_cast<std::uint8_t>((c.scan.company ? 1 : 0) | (in.include_no_cnas ? 2 : 0) |
                                     (in.employer_number ? 4 : 0) | (in.company_name ? 8 : 0) |
                                     (in.address ? 16 : 0) | (in.paying_centre ? 32 : 0)));
    out.u16(static_cast<std::uint16_t>(c.year));
    if (c.scan.company) {
        out.text(c.scan.company->employer_number);
        out.text(c.scan.company->company_name);
        out.text(c.scan.company->address);
        out.text(c.scan.company->paying_centre);
    }
    for (const auto* given :
         {&in.employer_number, &in.company_name, &in.address, &in.paying_centre})
        if (*given) out.text(**given);

    const std::size_t employees = std::min(c.scan.employees.size(), rules_layout::kMaxEmployees);
    out.u8(static_cast<std::uint8_t>(employees));
    for (std::size_t i = 0; i < employees; ++i) {
        const EmployeeScan& e = c.scan.employees[i];
        for (const std::string* field : {&e.matricule, &e.last_name, &e.first_name, &e.nas,
                                         &e.birth_date, &e.hire_date, &e.exit_date, &e.function})
            out.text(*field);
        out.u8(static_cast<std::uint8_t>((e.no_cnas ? 1 : 0) | (e.nas_shortened ? 2 : 0) |
                                         (e.paies_only ? 4 : 0)));
        const std::size_t years = std::min(e.years.size(), rules_layout::kMaxYears);
        out.u8(static_cast<std::uint8_t>(years));
        auto it = e.years.begin();
        for (std::size_t y = 0; y < years; ++y, ++it) {
            out.u16(static_cast<std::uint16_t>(it->first));
            for (const QuarterAgg& q : it->second) {
                out.i64(q.salary_cents);
                out.u8(q.months);
            }
        }
    }
    const auto matricule = [&](const std::string& key) {
        for (std::size_t i = 0; i < employees; ++i)
            if (c.scan.employees[i].matricule == key) {
                out.u8(static_cast<std::uint8_t>(i));
                return;
            }
        out.u8(rules_layout::kOtherMatricule);
        out.text(key);
    };
    out.u8(static_cast<std::uint8_t>(std::min(in.fixes.size(), rules_layout::kMaxChoices)));
    std::size_t written = 0;
    for (const auto& [key, fix] : in.fixes) {
        if (written++ == rules_layout::kMaxChoices) break;
        matricule(key);
        std::uint8_t present = 0;
        for (std::size_t f = 0; f < std::size(rules_layout::kFixFields); ++f)
            if ((fix.*rules_layout::kFixFields[f]).has_value()) present |= std::uint8_t(1u << f);
        out.u8(present);
        for (const auto field : rules_layout::kFixFields)
            if ((fix.*field).has_value()) out.text(*(fix.*field));
    }
    out.u8(static_cast<std::uint8_t>(std::min(in.excluded.size(), rules_layout::kMaxChoices)));
    written = 0;
    for (const std::string& key : in.excluded) {
        if (written++ == rules_layout::kMaxChoices) break;
        matricule(key);
    }
    return out.take();
}

}  // namespace salvane::fuzz
