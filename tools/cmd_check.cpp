// salvane-cli check [--year Y] [--include-no-cnas] FOLDER: scans the folder and
// prints, as one JSON line, the declared count, the payroll mass and every
// finding of the checks, computed as the preview page does right after a scan
// (the scanned employer texts untrimmed, no exclusions, no corrections).
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.hpp"
#include "pcpaie.hpp"
#include "validate.hpp"

namespace salvane::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage = "usage: salvane-cli check [--year Y] [--include-no-cnas] FOLDER\n";

struct CheckArgs {
    std::optional<std::uint32_t> year;
    bool include_no_cnas = false;
    std::string folder;
};

std::optional<std::uint32_t> parse_year(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<CheckArgs> parse(Args args) {
    CheckArgs out;
    bool have_folder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--year" && i + 1 < args.size()) {
            out.year = parse_year(args[++i]);
            if (!out.year) return std::nullopt;
        } else if (a == "--include-no-cnas") {
            out.include_no_cnas = true;
        } else if (!a.starts_with("--") && !have_folder) {
            out.folder = std::string(a);
            have_folder = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_folder) return std::nullopt;
    return out;
}

Json issues_json(const std::vector<Issue>& issues) {
    Json list = Json::array();
    for (const Issue& issue : issues) {
        Json item = Json::object();
        item["row"] = issue.row ? Json(*issue.row) : Json(nullptr);
        item["message"] = issue.message;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

int cmd_check(Args args) {
    const auto parsed = parse(args);
    if (!parsed) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto scan = scan_pcpaie_folder(parsed->folder, [](const ScanProgress&) {});
    if (!scan) {
        std::fprintf(stderr, "%s\n", scan.error().c_str());
        return 1;
    }
    const std::uint32_t year =
        parsed->year.value_or(scan->years.empty() ? 0 : scan->years.front());
    const ScanCompany company = scan->company.value_or(ScanCompany{});

    const std::vector<Effective> declared =
        declared_effs({&*scan, year, nullptr, nullptr, parsed->include_no_cnas});
    const Findings findings = check_declaration(
        {company.employer_number, company.company_name, company.paying_centre}, year, declared);

    Json out = Json::object();
    out["year"] = year;
    out["declared"] = declared.size();
    out["payroll_mass_cents"] = payroll_mass(declared);
    out["errors"] = issues_json(findings.errors);
    out["warnings"] = issues_json(findings.warnings);
    const std::string text = out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace salvane::cli
