// salvane-cli batch [--year Y] [--include-no-cnas] [--allow-errors] [--summary]
// --out-dir DIR ROOT: every PCPAIE folder found under ROOT (batch.hpp says
// how far and which) read in turn, and the pack that `salvane-cli pack` with
// the same options writes for it alone (and, with --summary, its printed
// summary) written into DIR under the name the export proposes; then one JSON
// object, one report per folder. Exit status 0 only when every folder found
// had its files written.
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "batch.hpp"
#include "commands.hpp"
#include "platform/files.hpp"
#include "summary.hpp"
#include "text.hpp"

namespace salvane::cli {

namespace {

using Json = nlohmann::ordered_json;

// Printed to stderr with exit status 2 whenever the arguments cannot be parsed or ROOT or
// --out-dir is missing.
constexpr const char* kUsage =
    "usage: salvane-cli batch [--year Y] [--include-no-cnas] [--allow-errors] [--summary] "
    "--out-dir DIR ROOT\n";

// Accepts only a whole run of decimal digits that fits in 32 bits: "2023" gives 2023, while "",
// "-1", "20x" and "99999999999" give nullopt.
std::optional<std::uint32_t> parse_year(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty texts become JSON null, so a report without a reason or signature shows null rather than
// "".
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// One folder's report as an object whose keys keep this insertion order, because the JSON type is
// the ordered one.
Json report_json(const batch::FolderReport& r) {
    Json j = Json::object();
    j["path"] = r.folder.relative;
    j["state"] = batch::state_text(r.state);
    j["reason"] = text_or_null(r.reason);
    j["employer_number"] = r.employer_number;
    j["company_name"] = r.company_name;
    j["year"] = r.year ? Json(*r.year) : Json(nullptr);
    j["declared"] = r.declared;
    j["payroll_mass_cents"] = r.payroll_mass_cents;
    j["errors"] = r.errors;
    j["warnings"] = r.warnings;
    j["alerts"] = r.alerts;
    j["files"] = r.files;
    j["signature"] = text_or_null(r.signature);
    return j;
}

}  // namespace

int cmd_batch(Args args) {
    batch::BatchOptions options;
    bool summary = false;
    std::optional<std::string> out_dir;
    std::optional<std::string> root;
    bool ok = true;
    // Parsing stops at the first bad argument; --year, --out-dir and ROOT may each appear only
    // once, except --year, whose last value wins.
    for (std::size_t i = 0; ok && i < args.size(); ++i) {
        const std::string_view a = args[i];
        // A --year with no value after it, or any unknown option, falls to the final branch and
        // fails the parse.
        if (a == "--year" && i + 1 < args.size()) {
            options.year = parse_year(args[++i]);
            ok = options.year.has_value();
        } else if (a == "--include-no-cnas") {
            options.include_no_cnas = true;
        } else if (a == "--allow-errors") {
            options.allow_errors = true;
        } else if (a == "--summary") {
            summary = true;
        } else if (a == "--out-dir" && i + 1 < args.size() && !out_dir) {
            out_dir = std::string(args[++i]);
        } else if (!a.starts_with("--") && !root) {
            root = std::string(a);
        } else {
            ok = false;
        }
    }
    if (!ok || !root || !out_dir) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The destination is checked before any search, so an unlistable DIR fails with status 1
    // before a single folder is read.
    if (const auto why = platform::listing_failure(*out_dir)) {
        std::fprintf(stderr, "Le dossier de destination ne peut pas \u00EAtre lu \u2014 %s.\n",
                     platform::describe_fr(*why).c_str());
        return 1;
    }
    const batch::FolderSearch search;
    const auto found = batch::find_pcpaie_folders(*root, search);
    if (!found) {
        std::fprintf(stderr, "%s\n", found.error().c_str());
        return 1;
    }

    // A current local time is passed only with --summary; without it the output gets nullopt.
    batch::BatchOutput output(*out_dir, summary ? std::optional(local_now()) : std::nullopt);
    Json folders = Json::array();
    std::size_t written = 0;
    // The callback runs once per report, collecting its JSON and adding what report.written()
    // gives to the count.
    batch::run_batch(found->folders, options, output, [&](const batch::FolderReport& report) {
        folders.push_back(report_json(report));
        written += report.written();
    });
    Json unreadable = Json::array();
    for (const batch::UnreadableFolder& u : found->unreadable)
        unreadable.push_back(Json{{"path", u.folder.relative}, {"reason", u.reason}});

    const std::size_t total = found->folders.size();
    Json out = Json::object();
    out["folders"] = std::move(folders);
    out["unreadable_folders"] = std::move(unreadable);
    out["written"] = written;
    // Unreadable folders are not in total, so they count as neither written nor not written.
    out["not_written"] = total - written;
    // Invalid UTF-8 is replaced instead of throwing, so odd folder names cannot stop the report.
    const std::string text = out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The JSON is printed even when the run fails below; only a failed flush stops here.
    if (std::fflush(stdout) != 0) return 1;

    // An empty search still prints the empty report but exits 1.
    if (total == 0) {
        std::fprintf(stderr,
                     "Aucun dossier PCPAIE (PERS0.DTA) dans ce dossier ni dans ses sous-dossiers, "
                     "sur %d niveaux.\n",
                     search.depth);
        return 1;
    }
    // With 5 folders found and 3 written, this prints 2 of 5 not written and exits 1.
    if (written != total) {
        std::fprintf(stderr, "%s dossier(s) sur %s non \u00E9crit(s).\n",
                     grouped_digits(total - written).c_str(), grouped_digits(total).c_str());
        return 1;
    }
    return 0;
}

}  // namespace salvane::cli
