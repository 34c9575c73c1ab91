// salvane-cli summary [--year Y] [--include-no-cnas] [--allow-errors] --out
// FILE.pdf FOLDER: the printed summary (PDF) of the pack that `salvane-cli
// pack` with the same options builds, the same year chosen and the same
// signature, written to FILE; the pack's proposed file name, which the summary
// names, on stderr. Refused as `pack` refuses while the checks report errors.
// The pack's file is never made, only its signature; the PDF is written as
// its pages are laid out.
#include <cstdio>
#include <expected>
#include <string>

#include "commands.hpp"
#include "declaration_input.hpp"
#include "pack.hpp"
#include "platform/files.hpp"
#include "summary.hpp"

namespace salvane::cli {

namespace {

constexpr const char* kUsage =
    "usage: salvane-cli summary [--year Y] [--include-no-cnas] [--allow-errors] --out FILE.pdf FOLDER\n";

}  // namespace

int cmd_summary(Args args) {
    auto loaded = load_declaration(args, {.out = true, .allow_errors = true}, kUsage);
    if (!loaded) return loaded.error();
    const DeclarationInput& in = *loaded;
    if (!in.out) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    print_alerts(in);
    if (refuse_errors(in)) return 1;

    // The pack's signature computed as its file would be written, the file
    // itself held nowhere.
    const PackInput input = pack_input(in);
    const auto pack = pack::sign_pack(in.scan, in.year, input);
    if (!pack) {
        std::fprintf(stderr, "%s\n", pack.error().c_str());
        return 1;
    }
    const PackDocument document = pack::pack_document(in.scan, in.year, input, pack->signature);
    // The file written as its pages are laid out, in place of an earlier one
    // only once whole.
    std::expected<void, std::string> pdf;
    const auto written =
        platform::write_file_replacing_with(*in.out, [&](const platform::AppendBytes& append) {
            pdf = write_summary_pdf(document, pack->file_name, local_now(), append);
            return pdf.has_value();
        });
    if (!written) {
        std::fprintf(stderr, "Écriture impossible : %s\n",
                     platform::describe(written.error()).c_str());
        return 1;
    }
    if (!pdf) {
        std::fprintf(stderr, "%s\n", pdf.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "%s\n", pack->file_name.c_str());
    return 0;
}

}  // namespace salvane::cli
