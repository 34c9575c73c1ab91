// salvane-cli pack [--year Y] [--include-no-cnas] [--out FILE] FOLDER: scans the
// folder and builds the signed pack as the export does (the scanned employer
// texts trimmed, no exclusions, no corrections), whether or not the checks
// report errors. The pack's bytes go to FILE or stdout, its proposed file name
// to stderr.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commands.hpp"
#include "dbf.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane::cli {

namespace {

constexpr const char* kUsage =
    "usage: salvane-cli pack [--year Y] [--include-no-cnas] [--out FILE] FOLDER\n";

struct PackArgs {
    std::optional<std::uint32_t> year;
    bool include_no_cnas = false;
    std::optional<std::string> out;
    std::string folder;
};

std::optional<std::uint32_t> parse_year(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<PackArgs> parse(Args args) {
    PackArgs out;
    bool have_folder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--year" && i + 1 < args.size()) {
            out.year = parse_year(args[++i]);
            if (!out.year) return std::nullopt;
        } else if (a == "--include-no-cnas") {
            out.include_no_cnas = true;
        } else if (a == "--out" && i + 1 < args.size()) {
            out.out = std::string(args[++i]);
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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::optional<std::string> write_file(const std::string& path, const std::string& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return std::string(std::strerror(errno));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        return std::string(std::strerror(errno));
    }
    if (std::fclose(file.release()) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

}  // namespace

int cmd_pack(Args args) {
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

    PackInput input;
    input.employer_number = std::string(trim_ws(company.employer_number));
    input.company_name = std::string(trim_ws(company.company_name));
    input.address = std::string(trim_ws(company.address));
    input.paying_centre = std::string(trim_ws(company.paying_centre));
    input.include_no_cnas = parsed->include_no_cnas;

    const auto pack = pack::build_signed_pack(*scan, year, input);
    if (!pack) {
        std::fprintf(stderr, "%s\n", pack.error().c_str());
        return 1;
    }
    if (parsed->out) {
        if (const auto failure = write_file(*parsed->out, pack->json)) {
            std::fprintf(stderr, "Écriture impossible : %s\n", failure->c_str());
            return 1;
        }
    } else {
        std::fwrite(pack->json.data(), 1, pack->json.size(), stdout);
        if (std::fflush(stdout) != 0) return 1;
    }
    std::fprintf(stderr, "%s\n", pack->file_name.c_str());
    return 0;
}

}  // namespace salvane::cli
