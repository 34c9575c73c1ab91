// salvane-cli pack [--year Y] [--include-no-cnas] [--allow-errors] [--out FILE]
// FOLDER: scans the folder and builds the signed pack as the export does (the
// scanned employer texts trimmed, no exclusions, no corrections). Like the
// export, it writes nothing while the checks report errors (listed on stderr,
// exit status 1), unless --allow-errors, for tests and diagnosis. The pack's
// bytes go to FILE or stdout as they are made, its proposed file name to
// stderr.
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "declaration_input.hpp"
#include "pack.hpp"
#include "pcpaie.hpp"
#include "platform/files.hpp"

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
    const PackInput input = pack_input(in);
    // Nobody paid: said before any file is touched.
    if (const auto name = pack::pack_file_name(in.scan, in.year, input); !name) {
        std::fprintf(stderr, "%s\n", name.error().c_str());
        return 1;
    }
    std::expected<pack::SignedPack, std::string> pack = std::unexpected(std::string());
    if (in.out) {
        // Written in place of an earlier pack only once whole: a full disk
        // leaves the earlier one as it was.
        const auto written =
            platform::write_file_replacing_with(*in.out, [&](const platform::AppendBytes& append) {
                pack = pack::write_signed_pack(in.scan, in.year, input, append);
                return pack.has_value();
            });
        if (!written) {
            std::fprintf(stderr, "Écriture impossible : %s\n",
                         platform::describe(written.error()).c_str());
            return 1;
        }
    } else {
        pack = pack::write_signed_pack(in.scan, in.year, input, [](std::string_view bytes) {
            return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
        });
        if (pack && std::fflush(stdout) != 0) return 1;
    }
    if (!pack) {
        std::fprintf(stderr, "%s\n", pack.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "%s\n", pack->file_name.c_str());
    return 0;
}

}  // namespace salvane::cli
