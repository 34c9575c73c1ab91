// salvane-cli: the headless companion of the desktop program. Every command
// prints JSON on stdout (UTF-8), or writes its file, and its failures on stderr.
#include <cstdio>
#include <string_view>

#include "commands.hpp"

namespace {

// Shown on stderr for an empty or unknown command; each command has its own shorter usage text for
// bad options.
constexpr std::string_view kUsage =
    "usage: salvane-cli <command> [options]\n"
    "  dbf FILE                                          records of one dBASE table\n"
    "  scan [--progress] FOLDER                          scan a PCPAIE folder\n"
    "  sample DIR [--employees N] [--years Y] [--seed S] write a sample PCPAIE folder\n"
    "  check [--year Y] [--include-no-cnas] FOLDER       findings of the declaration\n"
    "  pack [--year Y] [--include-no-cnas] [--allow-errors] [--out FILE] FOLDER\n"
    "                                                    build the signed pack\n"
    "  summary [--year Y] [--include-no-cnas] [--allow-errors] --out FILE.pdf FOLDER\n"
    "                                                    its printed summary\n"
    "  batch [--year Y] [--include-no-cnas] [--allow-errors] [--summary] --out-dir DIR ROOT\n"
    "                                                    the pack (and summary) of every\n"
    "                                                    PCPAIE folder under ROOT, into DIR\n"
    "pack and summary write nothing while the checks report errors (they are listed\n"
    "on stderr, exit status 1), as the window saves nothing then; --allow-errors\n"
    "writes anyway, for tests and diagnosis. batch writes the folders without\n"
    "errors and reports the others.\n";

}  // namespace

namespace salvane::cli {

int run(Args args) {
    // With no arguments at all the program prints this usage and exits 2, like a usage error in
    // any command.
    if (args.empty()) {
        // fputs needs a null-terminated string; the view covers a whole string literal, whose
        // terminating null byte follows it.
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    const std::string_view command = args.front();
    // The command name is dropped, so each command sees only its own options and operands.
    const Args rest = args.subspan(1);
    // Matching is exact and case-sensitive, so "Scan" is an unknown command.
    if (command == "dbf") return cmd_dbf(rest);
    if (command == "scan") return cmd_scan(rest);
    if (command == "sample") return cmd_sample(rest);
    if (command == "check") return cmd_check(rest);
    if (command == "pack") return cmd_pack(rest);
    if (command == "summary") return cmd_summary(rest);
    if (command == "batch") return cmd_batch(rest);
    // Any other first argument, including an option such as --help, gets the general usage and
    // exit status 2.
    std::fputs(kUsage.data(), stderr);
    return 2;
}

}  // namespace salvane::cli
