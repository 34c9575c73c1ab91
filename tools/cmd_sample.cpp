// salvane-cli sample: writes a sample PCPAIE folder (the default one shows every
// kind of finding of the declaration checks; larger ones serve benchmarks).
// It refuses to write into a folder that already holds something.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.hpp"
#include "sample_folder.hpp"
#include "utf8_path.hpp"

namespace salvane::cli {

namespace {

// Printed on stderr by usage() for every malformed command line, so any bad call ends with this
// text and exit status 2.
constexpr const char* kSampleUsage =
    "usage: salvane-cli sample DIR [--employees N] [--years Y] [--seed S]\n"
    "  writes DOSSIER.DTA, RUBRIQUEX.DTA, VALEURS.DTA, PERS0.DTA, PAIES.DTA and PAIES.DBT\n"
    "  into DIR, which is created when missing and must otherwise be empty.\n"
    "  Defaults: 45 employees, 3 years ending 2025, seed 2025.\n";

template <class T>
bool read_number(std::string_view text, T& out) {
    // Parses the whole text or nothing: for "45x" parsing stops at the x, so end falls short and
    // the value is refused; empty text, a leading space or '+', and a value beyond T's range leave
    // ec set and are refused too.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

int usage() {
    std::fputs(kSampleUsage, stderr);
    return 2;
}

}  // namespace

int cmd_sample(Args args) {
    testing::SampleOptions options;
    std::string dir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // An option given as the last argument has no value, so it falls to the final branch:
        // "--seed" alone starts with "--" and yields the usage error.
        const bool has_value = i + 1 < args.size();
        if (a == "--employees" && has_value) {
            if (!read_number(args[++i], options.employees)) return usage();
        } else if (a == "--years" && has_value) {
            if (!read_number(args[++i], options.years)) return usage();
        } else if (a == "--seed" && has_value) {
            if (!read_number(args[++i], options.seed)) return usage();
        } else if (!a.starts_with("--") && dir.empty()) {
            dir = a;
        } else {
            return usage();
        }
    }
    if (dir.empty()) return usage();

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path where = testing::path_from_utf8(dir);
    // Refuses a plain file or a folder with entries, and accepts a missing path or an empty
    // folder; the error_code overloads throw nothing, and a query that fails returns false.
    if (fs::exists(where, ec) && !(fs::is_directory(where, ec) && fs::is_empty(where, ec))) {
        std::fprintf(stderr, "%s is not an empty folder; choose a new or empty one.\n",
                     dir.c_str());
        return 1;
    }
    if (auto written = testing::write_sample_folder(dir, options); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace salvane::cli
