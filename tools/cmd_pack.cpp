// salvane-cli pack [--year Y] [--include-no-cnas] [--out FILE] FOLDER: scans the
// folder and builds the signed pack as the export does (the scanned employer
// texts trimmed, no exclusions, no corrections), whether or not the checks
// report errors. The pack's bytes go to FILE or stdout, its proposed file name
// to stderr.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "commands.hpp"
#include "declaration_input.hpp"
#include "dbf.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane::cli {

namespace {

constexpr const char* kUsage =
    "usage: salvane-cli pack [--year Y] [--include-no-cnas] [--out FILE] FOLDER\n";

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
    auto loaded = load_declaration(args, true, kUsage);
    if (!loaded) return loaded.error();
    const DeclarationInput& in = *loaded;
    const ScanCompany& company = in.company;
    const std::uint32_t year = in.year;

    PackInput input;
    input.employer_number = std::string(trim_ws(company.employer_number));
    input.company_name = std::string(trim_ws(company.company_name));
    input.address = std::string(trim_ws(company.address));
    input.paying_centre = std::string(trim_ws(company.paying_centre));
    input.include_no_cnas = in.include_no_cnas;

    const auto pack = pack::build_signed_pack(in.scan, year, input);
    if (!pack) {
        std::fprintf(stderr, "%s\n", pack.error().c_str());
        return 1;
    }
    if (in.out) {
        if (const auto failure = write_file(*in.out, pack->json)) {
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
