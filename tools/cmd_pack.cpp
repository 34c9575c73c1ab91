// salvane-cli pack [--year Y] [--include-no-cnas] [--allow-errors] [--out FILE]
// FOLDER: scans the folder and builds the signed pack as the export does (the
// scanned employer texts trimmed, no exclusions, no corrections). Like the
// export, it writes nothing while the checks report errors (listed on stderr,
// exit status 1), unless --allow-errors, for tests and diagnosis. The pack's
// bytes go to FILE or stdout, its proposed file name to stderr.
#include <cstdio>
#include <optional>
#include <string>

#include "commands.hpp"
#include "platform/files.hpp"
#include "declaration_input.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"

namespace salvane::cli {

namespace {

constexpr const char* kUsage =
    "usage: salvane-cli pack [--year Y] [--include-no-cnas] [--allow-errors] [--out FILE] FOLDER\n";

}  // namespace

int cmd_pack(Args args) {
    auto loaded = load_declaration(args, {.out = true, .allow_errors = true}, kUsage);
    if (!loaded) return loaded.error();
    const DeclarationInput& in = *loaded;
    print_alerts(in);
    if (refuse_errors(in)) return 1;
    const auto pack = pack::build_signed_pack(in.scan, in.year, pack_input(in));
    if (!pack) {
        std::fprintf(stderr, "%s\n", pack.error().c_str());
        return 1;
    }
    if (in.out) {
        // Written in place of an earlier pack only once whole: a full disk
        // leaves the earlier one as it was.
        if (auto written = platform::write_file_replacing(*in.out, pack->json); !written) {
            std::fprintf(stderr, "Écriture impossible : %s\n",
                         platform::describe(written.error()).c_str());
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
