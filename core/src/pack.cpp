// Builds the signed pack: selects and corrects the employees of the year,
// writes the canonical compact body, signs it with SHA-256 and lays out the
// two-space indented file with the signature as its last member. Both are
// written as they are made, employee by employee, the compact body going
// straight into the digest and the file to its writer.
#include "pack.hpp"

#include <algorithm>
#include <limits>

#include "dbf.hpp"
#include "json_writer.hpp"
#include "platform/sha256.hpp"
#include "validate.hpp"

namespace salvane {

std::int64_t MassGap::difference() const {
    // mass_only_cents − pack_only_cents, saturating as the sums do
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // −kMin cannot be held in an int64, so subtracting kMin is done as adding max and then 1, each
    // step through the same saturating add_cents as the sums.
    if (pack_only_cents == kMin) {
        return add_cents(add_cents(mass_only_cents, std::numeric_limits<std::int64_t>::max()), 1);
    }
    return add_cents(mass_only_cents, -pack_only_cents);
}

}  // namespace salvane

namespace salvane::pack {

namespace {

// The digest as 64 lowercase hexadecimal digits; empty when it failed.
std::string hex_digest(platform::Sha256& digest) {
    // finish yields no value when the digest fails; the empty string returned then is what
    // write_pack turns into "SHA-256 indisponible.".
    const auto finished = digest.finish();
    if (!finished) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * finished->size());
    for (const std::uint8_t byte : *finished) {
        // High nibble first, so the byte 0xA7 becomes "a7" and the result has two digits per byte.
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

// A present correction wins even when it is the empty string; only an absent one falls back to the
// scanned text.
std::string pick(const std::optional<std::string>& fixed, const std::string& scanned) {
    return fixed ? *fixed : scanned;
}

// Member order is fixed here; the signature is taken over these bytes, so reordering or renaming a
// member changes every signature.
void write_company(JsonWriter& w, const PackCompany& c) {
    w.begin_object();
    w.member("matriculeEmployeur", c.employer_number);
    w.member("raisonSociale", c.company_name);
    w.member("adresse", c.address);
    w.member("centrePayeur", c.paying_centre);
    w.member("typeDeclaration", "N");
    w.end_object();
}

void write_employee(JsonWriter& w, const PackEmployee& e) {
    w.begin_object();
    w.member("nas", e.nas);
    w.member("nom", e.last_name);
    w.member("prenom", e.first_name);
    w.member("dateNaissance", e.birth_date);
    w.member("dateEntree", e.hire_date);
    w.member("dateSortie", e.exit_date);
    w.member("unite", "M");
    w.member("fonction", e.function);
    w.key("quarters");
    w.begin_object();
    static constexpr std::string_view kQuarterNames[] = {"1", "2", "3", "4"};
    for (std::size_t q = 0; q < 4; ++q) {
        // Unwritten quarters are left out entirely, so "quarters" may hold any subset of "1".."4",
        // or, through pack_employee, never none.
        if (!e.quarters[q]) continue;
        w.key(kQuarterNames[q]);
        w.begin_object();
        // "jours" carries the quarter's month count, written as a string rather than a JSON
        // number.
        w.member("jours", std::to_string(e.quarters[q]->months));
        // The salary is written as text with two decimals, e.g. 123450 centimes gives "1234.50".
        w.member("salaire", salary_text(e.quarters[q]->salary_cents));
        w.end_object();
    }
    w.end_object();
    w.end_object();
}

}  // namespace

PackCompany pack_company(const ScanResult& scan, const PackInput& input) {
    const ScanCompany none;
    // Without a scanned company, every field falls back to a default-constructed ScanCompany.
    const ScanCompany& scanned = scan.company ? *scan.company : none;
    PackCompany c;
    // Unlike the other three texts, an empty employer number given by the caller is ignored and
    // the scanned one kept.
    c.employer_number = input.employer_number && !input.employer_number->empty()
                            ? *input.employer_number
                            : scanned.employer_number;
    c.company_name = pick(input.company_name, scanned.company_name);
    c.address = pick(input.address, scanned.address);
    c.paying_centre = pick(input.paying_centre, scanned.paying_centre);
    return c;
}

namespace {

// Returns either an element of input.fixes or a static empty fix, so the reference outlives the
// call and pick falls through to the scanned values when the matricule has no correction.
const EmpFix& fix_of(const PackInput& input, const std::string& matricule) {
    static const EmpFix kNoFix;
    const auto it = input.fixes.find(matricule);
    return it != input.fixes.end() ? it->second : kNoFix;
}

// The quarters of the year the pack writes: those with a salary of at least 1
// centime or a month count other than 0.
std::array<std::optional<QuarterAgg>, 4> written_quarters(const YearQuarters& year) {
    std::array<std::optional<QuarterAgg>, 4> quarters;
    for (std::size_t q = 0; q < 4; ++q) {
        // A quarter of 0 centimes and 3 months is written; one of −43000.00 DA and 0 months is
        // not, though it may count in the payroll mass (see mass_gap).
        if (year[q].salary_cents >= 1 || year[q].months != 0) quarters[q] = year[q];
    }
    return quarters;
}

bool any_quarter(const std::array<std::optional<QuarterAgg>, 4>& quarters) {
    return std::any_of(quarters.begin(), quarters.end(),
                       [](const std::optional<QuarterAgg>& q) { return q.has_value(); });
}

// The employee as the pack writes it, or nothing when it leaves them out.
std::optional<PackEmployee> pack_employee(const EmployeeScan& emp, std::uint32_t year,
                                          const PackInput& input) {
    // The tests run in the same order as in left_out_employees, so an employee missing here is
    // listed there with the first reason that fails.
    if (emp.no_cnas && !input.include_no_cnas) return std::nullopt;
    if (input.excluded.contains(emp.matricule)) return std::nullopt;
    const auto it = emp.years.find(year);
    if (it == emp.years.end()) return std::nullopt;

    PackEmployee e;
    e.quarters = written_quarters(it->second);
    // An employee whose year has no written quarter is left out, as NoPay in left_out_employees.
    if (!any_quarter(e.quarters)) return std::nullopt;

    const EmpFix& fix = fix_of(input, emp.matricule);
    // Trimming follows the correction, so a NAS corrected to spaces becomes empty and is counted
    // in missing_nas_count.
    e.nas = std::string(trim_ws(pick(fix.nas, emp.nas)));
    e.last_name = pick(fix.last_name, emp.last_name);
    e.first_name = pick(fix.first_name, emp.first_name);
    e.birth_date = pick(fix.birth_date, emp.birth_date);
    e.hire_date = pick(fix.hire_date, emp.hire_date);
    e.exit_date = pick(fix.exit_date, emp.exit_date);
    e.function = pick(fix.function, emp.function);
    return e;
}

}  // namespace

std::vector<PackEmployee> pack_employees(const ScanResult& scan, std::uint32_t year,
                                         const PackInput& input) {
    std::vector<PackEmployee> out;
    // Scan order is kept, the same order write_pack writes employees in, so the document's list
    // matches the file.
    for (const EmployeeScan& emp : scan.employees) {
        if (auto e = pack_employee(emp, year, input)) out.push_back(std::move(*e));
    }
    return out;
}

std::vector<LeftOutEmployee> left_out_employees(const ScanResult& scan, std::uint32_t year,
                                                const PackInput& input) {
    std::vector<LeftOutEmployee> out;
    for (const EmployeeScan& emp : scan.employees) {
        const auto it = emp.years.find(year);
        // Employees without this year are neither written nor listed as left out.
        if (it == emp.years.end()) continue;
        LeftOutReason reason;
        if (emp.no_cnas && !input.include_no_cnas) {
            reason = LeftOutReason::NoCnas;
        } else if (input.excluded.contains(emp.matricule)) {
            reason = LeftOutReason::Excluded;
        } else if (!any_quarter(written_quarters(it->second))) {
            reason = LeftOutReason::NoPay;
        } else {
            // The three tests repeat pack_employee's, so every employee with the year is either
            // written or listed here, never both.
            continue;  // written
        }
        const EmpFix& fix = fix_of(input, emp.matricule);
        // The shown texts take the same corrections and NAS trimming as a written employee would.
        out.push_back(LeftOutEmployee{emp.matricule, std::string(trim_ws(pick(fix.nas, emp.nas))),
                                      pick(fix.last_name, emp.last_name),
                                      pick(fix.first_name, emp.first_name), reason});
    }
    return out;
}

MassGap mass_gap(const ScanResult& scan, std::uint32_t year, const PackInput& input) {
    MassGap gap;
    for (std::size_t row = 0; row < scan.employees.size(); ++row) {
        const EmployeeScan& emp = scan.employees[row];
        // the pack's and the declared list's common selection
        if (emp.no_cnas && !input.include_no_cnas) continue;
        if (input.excluded.contains(emp.matricule)) continue;
        const auto it = emp.years.find(year);
        if (it == emp.years.end()) continue;
        // the payroll mass counts every quarter of a declared employee; the
        // pack, the quarters it writes
        const bool declared = has_positive_salary(it->second);
        const auto written = written_quarters(it->second);
        for (std::size_t q = 0; q < 4; ++q) {
            const QuarterAgg& quarter = it->second[q];
            // pack_cents sums every written quarter, negative salaries included.
            if (written[q]) gap.pack_cents = add_cents(gap.pack_cents, quarter.salary_cents);
            // Quarters of 0 centimes never differ; otherwise a quarter differs only when declared
            // and written disagree: declared but unwritten (0 months, negative salary) is
            // MassOnly, written but undeclared is PackOnly.
            if (quarter.salary_cents == 0 || declared == written[q].has_value()) continue;
            const auto side = declared ? GapQuarter::Side::MassOnly : GapQuarter::Side::PackOnly;
            // A reference to the side's sum, so one saturating add updates the right total.
            std::int64_t& sum = declared ? gap.mass_only_cents : gap.pack_only_cents;
            sum = add_cents(sum, quarter.salary_cents);
            const EmpFix& fix = fix_of(input, emp.matricule);
            // row is the index into scan.employees and q + 1 turns the index 0..3 into quarter
            // number 1..4.
            gap.quarters.push_back(
                GapQuarter{row, emp.matricule, pick(fix.last_name, emp.last_name),
                           pick(fix.first_name, emp.first_name), static_cast<std::uint8_t>(q + 1),
                           quarter.salary_cents, quarter.months, side});
        }
    }
    return gap;
}

std::string mass_gap_reasons(const MassGap& gap,
                             const std::function<std::string(std::int64_t)>& amount) {
    // Each phrase depends on whether quarters of that side exist, not on the sum's value.
    const auto any = [&gap](GapQuarter::Side side) {
        return std::any_of(gap.quarters.begin(), gap.quarters.end(),
                           [side](const GapQuarter& q) { return q.side == side; });
    };
    std::string text;
    if (any(GapQuarter::Side::MassOnly)) {
        text = "dont " + amount(gap.mass_only_cents) +
               " DA de r\u00E9gularisations sans mois, non reprises dans le pack";
    }
    if (any(GapQuarter::Side::PackOnly)) {
        // With both sides present the phrases are joined by ", ", MassOnly first.
        if (!text.empty()) text += ", ";
        text += "hors " + amount(gap.pack_only_cents) +
                " DA de trimestres avec mois de salari\u00E9s sans salaire positif, repris dans "
                "le pack";
    }
    return text;
}

std::string salary_text(std::int64_t cents) {
    // The magnitude as unsigned, so that the most negative value keeps its sign.
    const std::uint64_t magnitude =
        cents < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                  : static_cast<std::uint64_t>(cents);
    const std::uint64_t rest = magnitude % 100;
    std::string text = cents < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += '.';
    // The two decimals are always written, so 5 centimes gives "0.05" and −150 gives "-1.50".
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return text;
}

std::string file_name_part(std::string_view text) {
    std::string part(text);
    for (char& c : part) {
        // The cast to unsigned char keeps bytes of 0x80 and above, so UTF-8 letters pass
        // unchanged; each replaced character becomes one dash, keeping the length.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '-';
    }
    return part;
}

std::string sha256_hex(std::string_view bytes) {
    platform::Sha256 digest;
    digest.update(bytes);
    // Empty when the digest fails, as hex_digest.
    return hex_digest(digest);
}

std::expected<std::string, std::string> pack_file_name(const ScanResult& scan, std::uint32_t year,
                                                       const PackInput& input) {
    // Stops at the first employee the pack would write; only the existence check is needed for the
    // name.
    const bool anyone = std::any_of(
        scan.employees.begin(), scan.employees.end(),
        [&](const EmployeeScan& emp) { return pack_employee(emp, year, input).has_value(); });
    if (!anyone) {
        return std::unexpected("Aucun salarié payé en " + std::to_string(year) +
                               " dans ce dossier.");
    }
    const std::string employer_number = pack_company(scan, input).employer_number;
    // An employer number "12/34" gives "salvbox-{year}-12-34.salvbox"; an empty one gives the
    // "brouillon" name.
    return "salvbox-" + std::to_string(year) + "-" +
           (employer_number.empty() ? "brouillon" : file_name_part(employer_number)) + ".salvbox";
}

namespace {

// The signed pack written as it is made: the compact body into the digest,
// and, when `out` is given, the indented file into `out`.
std::expected<SignedPack, std::string> write_pack(const ScanResult& scan, std::uint32_t year,
                                                  const PackInput& input, const ByteSink& out) {
    // The name comes first so that, with no employee to write, the call fails before any byte
    // reaches out.
    auto file_name = pack_file_name(scan, year, input);
    if (!file_name) return std::unexpected(file_name.error());
    SignedPack signed_pack;
    signed_pack.file_name = std::move(*file_name);

    platform::Sha256 digest;
    // The body writer has no indent and its sink always accepts, so its bytes are the compact form
    // and all of them enter the digest.
    JsonWriter body([&digest](std::string_view bytes) {
        digest.update(bytes);
        return true;
    });
    std::optional<JsonWriter> file;
    // The file writer exists only when out is set; sign_pack passes nullptr and gets the digest
    // alone.
    if (out) file.emplace(out, 2);
    // Every piece goes to the body first and then to the file, so both carry the same members in
    // the same order.
    const auto both = [&](const auto& write) {
        write(body);
        if (file) write(*file);
    };

    const PackCompany company = pack_company(scan, input);
    both([&](JsonWriter& w) {
        w.begin_object();
        w.member("format", "salvane-pack");
        w.member("version", 1);
        w.member("annee", year);
        w.key("company");
        write_company(w, company);
        w.key("employees");
        w.begin_array();
    });
    // pack_employee is evaluated again here, giving the same selection and order as pack_file_name
    // and pack_employees for the same inputs.
    for (const EmployeeScan& emp : scan.employees) {
        const auto e = pack_employee(emp, year, input);
        if (!e) continue;
        both([&](JsonWriter& w) { write_employee(w, *e); });
        ++signed_pack.employee_count;
        if (e->nas.empty()) ++signed_pack.missing_nas_count;
    }
    // Only the array is closed for both; the object is closed separately because the file still
    // needs the signature.
    both([](JsonWriter& w) { w.end_array(); });

    body.end_object();
    // The body is flushed before the digest is finished so that no buffered byte is left out of
    // the signature.
    body.flush();
    signed_pack.signature = hex_digest(digest);
    if (signed_pack.signature.empty()) return std::unexpected("SHA-256 indisponible.");
    if (file) {
        // The signature is the file's last member and covers the compact body without it, so a
        // checker must drop it and re-serialise compactly to verify.
        file->member("signature", signed_pack.signature);
        file->end_object();
        // A refused write shows up at this final flush, after the digest, and fails the whole
        // pack.
        if (!file->flush()) return std::unexpected("Écriture du pack interrompue.");
    }
    return signed_pack;
}

}  // namespace

std::expected<SignedPack, std::string> write_signed_pack(const ScanResult& scan, std::uint32_t year,
                                                         const PackInput& input,
                                                         const ByteSink& out) {
    return write_pack(scan, year, input, out);
}

std::expected<SignedPack, std::string> sign_pack(const ScanResult& scan, std::uint32_t year,
                                                 const PackInput& input) {
    return write_pack(scan, year, input, nullptr);
}

PackDocument pack_document(const ScanResult& scan, std::uint32_t year, const PackInput& input,
                           std::string signature) {
    // The document is rebuilt from the same scan and input rather than from the written bytes, so
    // it matches the file only when both calls get the same state.
    return PackDocument{year,
                        pack_company(scan, input),
                        pack_employees(scan, year, input),
                        left_out_employees(scan, year, input),
                        mass_gap(scan, year, input),
                        std::move(signature)};
}

std::expected<PackOutput, std::string> build_signed_pack(const ScanResult& scan, std::uint32_t year,
                                                         const PackInput& input) {
    PackOutput out;
    // The sink appends every piece to out.json and never refuses, so the whole indented file ends
    // up in memory.
    auto signed_pack = write_signed_pack(scan, year, input, [&out](std::string_view bytes) {
        out.json += bytes;
        return true;
    });
    if (!signed_pack) return std::unexpected(signed_pack.error());
    out.file_name = std::move(signed_pack->file_name);
    out.employee_count = signed_pack->employee_count;
    out.missing_nas_count = signed_pack->missing_nas_count;
    // The signature is moved into the document once the counts and name have been copied out.
    out.document = pack_document(scan, year, input, std::move(signed_pack->signature));
    return out;
}

}  // namespace salvane::pack
