// salvane-cli check [--year Y] [--include-no-cnas] FOLDER: scans the folder and
// prints, as one JSON line, the declared count, the payroll mass and every
// finding of the checks, computed as the preview page does right after a scan
// (the scanned employer texts untrimmed, no exclusions, no corrections), and
// what makes the scanned figures doubtful ("alerts", as the preview shows them
// first), and what the pack of the same state declares beside the payroll mass.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.hpp"
#include "declaration_input.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"
#include "validate.hpp"

namespace salvane::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage = "usage: salvane-cli check [--year Y] [--include-no-cnas] FOLDER\n";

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
    auto loaded = load_declaration(args, {}, kUsage);
    if (!loaded) return loaded.error();
    const DeclarationInput& in = *loaded;
    const std::uint32_t year = in.year;
    const auto [declared, findings] = check_input(in);

    Json out = Json::object();
    out["year"] = year;
    out["declared"] = declared.size();
    out["payroll_mass_cents"] = payroll_mass(declared);
    out["errors"] = issues_json(findings.errors);
    out["warnings"] = issues_json(findings.warnings);
    out["alerts"] = in.scan.alerts;
    // What the pack of the same state declares, and how the payroll mass
    // differs from it (regularisations without months, which the pack leaves out).
    const MassGap gap = pack::mass_gap(in.scan, year, pack_input(in));
    out["pack_salary_cents"] = gap.pack_cents;
    out["payroll_mass_minus_pack_cents"] = gap.difference();
    const std::string text = out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace salvane::cli
