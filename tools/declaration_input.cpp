// Options, folder scan and pack input shared by `salvane-cli check`, `pack` and
// `summary`.
#include "declaration_input.hpp"

#include <charconv>
#include <cstdio>

#include "dbf.hpp"

namespace salvane::cli {

namespace {

// Accepts only a full run of decimal digits that fits in 32 bits: "2025" gives 2025, while "2025a"
// or "99999999999" gives nothing, which load_declaration turns into a usage error.
std::optional<std::uint32_t> parse_year(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::expected<DeclarationInput, int> load_declaration(Args args, DeclarationOptions options,
                                                      const char* usage) {
    DeclarationInput input;
    std::optional<std::uint32_t> year;
    std::optional<std::string> folder;
    bool ok = true;
    // Stops at the first bad argument; a later --year replaces an earlier one, and --out and
    // --allow-errors count as unknown options unless `options` admits them.
    for (std::size_t i = 0; ok && i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--year" && i + 1 < args.size()) {
            year = parse_year(args[++i]);
            ok = year.has_value();
        } else if (a == "--include-no-cnas") {
            input.include_no_cnas = true;
        } else if (options.out && a == "--out" && i + 1 < args.size()) {
            input.out = std::string(args[++i]);
        } else if (options.allow_errors && a == "--allow-errors") {
            input.allow_errors = true;
        } else if (!a.starts_with("--") && !folder) {
            folder = std::string(a);
        } else {
            ok = false;
        }
    }
    if (!ok || !folder) {
        std::fputs(usage, stderr);
        return std::unexpected(2);
    }

    // Progress reports are dropped; only the outcome of the scan matters here.
    auto scan = scan_pcpaie_folder(*folder, [](const ScanProgress&) {});
    if (!scan) {
        std::fprintf(stderr, "%s\n", scan.error().c_str());
        return std::unexpected(1);
    }
    input.scan = std::move(*scan);
    input.company = input.scan.company.value_or(ScanCompany{});
    // Without --year the first entry of scan.years is taken, and 0 when the scan found no year.
    input.year = year.value_or(input.scan.years.empty() ? 0 : input.scan.years.front());
    return input;
}

Checked check_input(const DeclarationInput& in) {
    Checked checked;
    // The employer texts reach the checks as scanned, untrimmed, unlike in pack_input below.
    checked.declared = declared_effs({&in.scan, in.year, nullptr, nullptr, in.include_no_cnas});
    const ScanCompany& company = in.company;
    checked.findings = check_declaration(
        {company.employer_number, company.company_name, company.paying_centre}, in.year,
        checked.declared);
    return checked;
}

bool refuse_errors(const DeclarationInput& in) {
    if (in.allow_errors) return false;
    // Runs the same checks that `check` prints, so pack and summary stop on exactly the errors
    // check reports.
    const Findings findings = check_input(in).findings;
    if (findings.errors.empty()) return false;
    std::fprintf(stderr,
                 "The declaration has %zu blocking error(s): nothing written "
                 "(--allow-errors writes it anyway).\n",
                 findings.errors.size());
    for (const Issue& issue : findings.errors) {
        // Rows are printed 1-based, so a finding on row 0 shows as "row 1"; a finding with no row
        // prints its message alone.
        if (issue.row)
            std::fprintf(stderr, "  row %zu: %s\n", *issue.row + 1, issue.message.c_str());
        else
            std::fprintf(stderr, "  %s\n", issue.message.c_str());
    }
    return true;
}

void print_alerts(const DeclarationInput& in) {
    // Each alert goes on its own stderr line, so stdout carries only the command's own output.
    for (const std::string& alert : in.scan.alerts) std::fprintf(stderr, "warning: %s\n", alert.c_str());
}

PackInput pack_input(const DeclarationInput& in) {
    PackInput input;
    // Each employer text loses its surrounding whitespace through trim_ws before it enters the
    // pack.
    input.employer_number = std::string(trim_ws(in.company.employer_number));
    input.company_name = std::string(trim_ws(in.company.company_name));
    input.address = std::string(trim_ws(in.company.address));
    input.paying_centre = std::string(trim_ws(in.company.paying_centre));
    input.include_no_cnas = in.include_no_cnas;
    return input;
}

}  // namespace salvane::cli
