// Builds the signed pack: selects and corrects the employees of the year,
// writes the canonical compact body, signs it with SHA-256 and lays out the
// two-space indented file with the signature as its last member.
#include "pack.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "dbf.hpp"
#include "platform/sha256.hpp"
#include "validate.hpp"

namespace salvane {

std::int64_t MassGap::difference() const {
    // mass_only_cents − pack_only_cents, saturating as the sums do
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (pack_only_cents == kMin) {
        return add_cents(add_cents(mass_only_cents, std::numeric_limits<std::int64_t>::max()), 1);
    }
    return add_cents(mass_only_cents, -pack_only_cents);
}

}  // namespace salvane

namespace salvane::pack {

namespace {

using Json = nlohmann::ordered_json;

// Minimal escaping ("\"", "\\", \b \t \n \f \r, other controls as \u00xx in
// lowercase), everything else as raw UTF-8; a malformed UTF-8 sequence is
// written as U+FFFD rather than producing an unreadable file.
std::string dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string pick(const std::optional<std::string>& fixed, const std::string& scanned) {
    return fixed ? *fixed : scanned;
}

Json company_json(const PackCompany& c) {
    Json j = Json::object();
    j["matriculeEmployeur"] = c.employer_number;
    j["raisonSociale"] = c.company_name;
    j["adresse"] = c.address;
    j["centrePayeur"] = c.paying_centre;
    j["typeDeclaration"] = "N";
    return j;
}

Json employee_json(const PackEmployee& e) {
    Json quarters = Json::object();
    for (std::size_t q = 0; q < 4; ++q) {
        if (!e.quarters[q]) continue;
        Json quarter = Json::object();
        quarter["jours"] = std::to_string(e.quarters[q]->months);
        quarter["salaire"] = salary_text(e.quarters[q]->salary_cents);
        quarters[std::to_string(q + 1)] = std::move(quarter);
    }
    Json j = Json::object();
    j["nas"] = e.nas;
    j["nom"] = e.last_name;
    j["prenom"] = e.first_name;
    j["dateNaissance"] = e.birth_date;
    j["dateEntree"] = e.hire_date;
    j["dateSortie"] = e.exit_date;
    j["unite"] = "M";
    j["fonction"] = e.function;
    j["quarters"] = std::move(quarters);
    return j;
}

}  // namespace

PackCompany pack_company(const ScanResult& scan, const PackInput& input) {
    const ScanCompany none;
    const ScanCompany& scanned = scan.company ? *scan.company : none;
    PackCompany c;
    c.employer_number = input.employer_number && !input.employer_number->empty()
                            ? *input.employer_number
                            : scanned.employer_number;
    c.company_name = pick(input.company_name, scanned.company_name);
    c.address = pick(input.address, scanned.address);
    c.paying_centre = pick(input.paying_centre, scanned.paying_centre);
    return c;
}

namespace {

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
        if (year[q].salary_cents >= 1 || year[q].months != 0) quarters[q] = year[q];
    }
    return quarters;
}

bool any_quarter(const std::array<std::optional<QuarterAgg>, 4>& quarters) {
    return std::any_of(quarters.begin(), quarters.end(),
                       [](const std::optional<QuarterAgg>& q) { return q.has_value(); });
}

}  // namespace

std::vector<PackEmployee> pack_employees(const ScanResult& scan, std::uint32_t year,
                                         const PackInput& input) {
    std::vector<PackEmployee> out;
    for (const EmployeeScan& emp : scan.employees) {
        if (emp.no_cnas && !input.include_no_cnas) continue;
        if (input.excluded.contains(emp.matricule)) continue;
        const auto it = emp.years.find(year);
        if (it == emp.years.end()) continue;

        PackEmployee e;
        e.quarters = written_quarters(it->second);
        if (!any_quarter(e.quarters)) continue;

        const EmpFix& fix = fix_of(input, emp.matricule);
        e.nas = std::string(trim_ws(pick(fix.nas, emp.nas)));
        e.last_name = pick(fix.last_name, emp.last_name);
        e.first_name = pick(fix.first_name, emp.first_name);
        e.birth_date = pick(fix.birth_date, emp.birth_date);
        e.hire_date = pick(fix.hire_date, emp.hire_date);
        e.exit_date = pick(fix.exit_date, emp.exit_date);
        e.function = pick(fix.function, emp.function);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<LeftOutEmployee> left_out_employees(const ScanResult& scan, std::uint32_t year,
                                                const PackInput& input) {
    std::vector<LeftOutEmployee> out;
    for (const EmployeeScan& emp : scan.employees) {
        const auto it = emp.years.find(year);
        if (it == emp.years.end()) continue;
        LeftOutReason reason;
        if (emp.no_cnas && !input.include_no_cnas) {
            reason = LeftOutReason::NoCnas;
        } else if (input.excluded.contains(emp.matricule)) {
            reason = LeftOutReason::Excluded;
        } else if (!any_quarter(written_quarters(it->second))) {
            reason = LeftOutReason::NoPay;
        } else {
            continue;  // written
        }
        const EmpFix& fix = fix_of(input, emp.matricule);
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
            if (written[q]) gap.pack_cents = add_cents(gap.pack_cents, quarter.salary_cents);
            if (quarter.salary_cents == 0 || declared == written[q].has_value()) continue;
            const auto side = declared ? GapQuarter::Side::MassOnly : GapQuarter::Side::PackOnly;
            std::int64_t& sum = declared ? gap.mass_only_cents : gap.pack_only_cents;
            sum = add_cents(sum, quarter.salary_cents);
            const EmpFix& fix = fix_of(input, emp.matricule);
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
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return text;
}

std::string file_name_part(std::string_view text) {
    std::string part(text);
    for (char& c : part) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '-';
    }
    return part;
}

std::string sha256_hex(std::string_view bytes) {
    const auto digest = platform::sha256(bytes);
    if (!digest) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest->size());
    for (const std::uint8_t byte : *digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

std::expected<PackOutput, std::string> build_signed_pack(const ScanResult& scan,
                                                          std::uint32_t year,
                                                          const PackInput& input) {
    PackCompany company = pack_company(scan, input);
    std::vector<PackEmployee> employees = pack_employees(scan, year, input);
    if (employees.empty()) {
        return std::unexpected("Aucun salarié payé en " + std::to_string(year) +
                               " dans ce dossier.");
    }

    PackOutput out;
    Json doc = Json::object();
    doc["format"] = "salvane-pack";
    doc["version"] = 1;
    doc["annee"] = year;
    doc["company"] = company_json(company);
    Json list = Json::array();
    for (const PackEmployee& e : employees) {
        list.push_back(employee_json(e));
        ++out.employee_count;
        if (e.nas.empty()) ++out.missing_nas_count;
    }
    doc["employees"] = std::move(list);

    const std::string signature = sha256_hex(dump(doc, -1));
    if (signature.empty()) return std::unexpected("SHA-256 indisponible.");
    doc["signature"] = signature;
    out.json = dump(doc, 2);
    out.file_name = "salvbox-" + std::to_string(year) + "-" +
                    (company.employer_number.empty() ? "brouillon"
                                                     : file_name_part(company.employer_number)) +
                    ".salvbox";
    out.document = PackDocument{year,
                                std::move(company),
                                std::move(employees),
                                left_out_employees(scan, year, input),
                                mass_gap(scan, year, input),
                                signature};
    return out;
}

}  // namespace salvane::pack
