// What the fuzz targets and their seed writer share: the separator that cuts
// one input into several files, a scratch folder of the process's own where
// those files are written, the filler that makes memo texts past 1 MiB, the
// PCPAIE folder a scan input stands for, and the check that stops a run with
// its reason.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace salvane::fuzz {

// Cuts an input into files. Long and unlike anything a table holds, so that
// seeds made from real tables split back into the same files; the targets'
// dictionaries carry it so that mutations can add and remove cuts.
inline constexpr std::string_view kNext = "\n--salvane-next-file--\n";

// The input cut at each kNext, into at most `max_parts` parts (the last one
// keeps any further separators).
inline std::vector<std::string_view> split(std::string_view input, std::size_t max_parts) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < max_parts) {
        const std::size_t at = input.find(kNext);
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + kNext.size());
    }
    parts.push_back(input);
    return parts;
}

// Stops the run: libFuzzer keeps the input that got here as a crash.
[[noreturn]] inline void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::abort();
}

// A helper of the second readings that walks texts of a MiB byte by byte:
// left out of the coverage the fuzzer steers by, whose comparisons would
// cost more than the code under test.
#if defined(__has_feature)
#if __has_feature(coverage_sanitizer)
#define SALVANE_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#endif
#endif
#ifndef SALVANE_FUZZ_UNTRACED
#define SALVANE_FUZZ_UNTRACED
#endif

// Holds whatever the build type: NDEBUG does not turn these off.
#define SALVANE_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::salvane::fuzz::fail(__FILE__, __LINE__, #condition))

// Writes `bytes` as the file `path`, a named pipe or a folder at `path`;
// stops the run when the system refuses.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}
inline void make_pipe(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}
inline void make_folder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), ec.message().c_str());
        std::abort();
    }
}

// A folder under TMPDIR (else /tmp) that this process alone writes into,
// emptied before each input and removed at exit. An input that crashes the
// process leaves its files behind; scripts/fuzz.sh points TMPDIR at a folder
// it clears.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "salvane_fuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        root_ = pattern;
        case_ = root_ / "case";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder itself, for what lasts from one input to the next.
    const std::filesystem::path& root() const { return root_; }

    // An empty folder for the next input.
    const std::filesystem::path& fresh() {
        std::error_code ec;
        std::filesystem::remove_all(case_, ec);
        make_folder(case_);
        return case_;
    }

    // Writes `bytes` as `name` in the folder fresh() made; returns its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::filesystem::path path = case_ / name;
        write_file(path, bytes);
        return path.string();
    }

private:
    std::filesystem::path root_;
    std::filesystem::path case_;
};

// ---- long memo texts ---------------------------------------------------------------

// Filler put into a memo file: texts that run past the memo reader's 1 MiB
// bound, in a file long enough to be read ahead.
inline constexpr std::size_t kFillerSize = std::size_t{2} << 20;

inline std::string with_filler(std::string_view before, std::string_view after) {
    std::string memo(before);
    memo.append(kFillerSize, 'x');
    memo += after;
    return memo;
}

// The header and at most `records` records of a table: a table whose slips
// each read a text of 1 MiB stays quick to read.
inline std::string_view at_most_records(std::string_view table, std::size_t records) {
    if (table.size() < 12) return table;
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(table[at]) |
                                        static_cast<unsigned char>(table[at + 1]) << 8);
    };
    return table.substr(0, u16(8) + records * u16(10));
}

// ---- the PCPAIE folder of a scan input --------------------------------------------
// One flags byte, then the files cut at each kNext, in the order of
// kScanFiles. An empty or absent part leaves its file out of the folder.
//   flag 1   the tables are named in lower case (pers0.dta …)
//   flag 2   the memo file is named PAIES.dbt
//   flag 4   NO_CNAS employees are included in the declaration (read by fuzz_scan)
//   flag 8   the memo is a named pipe with no writer, whatever its part holds
//   flag 16  an empty or absent part is a folder of that name
//   flag 32  2 MiB of filler in the memo after its first 514 bytes (the text
//            of block 1 starts there), and PAIES.DTA cut to its first 32 records
inline constexpr std::string_view kScanFiles[] = {"PERS0.DTA",   "PAIES.DTA",     "PAIES.DBT",
                                                  "DOSSIER.DTA", "RUBRIQUEX.DTA", "VALEURS.DTA"};

// Writes the folder of a scan input (its flags byte first) into `dir`, which
// exists and is empty.
inline void write_scan_folder(const std::filesystem::path& dir, std::string_view input) {
    if (input.empty()) return;
    const auto flags = static_cast<std::uint8_t>(input[0]);
    const auto parts = split(input.substr(1), std::size(kScanFiles));
    for (std::size_t i = 0; i < std::size(kScanFiles); ++i) {
        std::string_view part = i < parts.size() ? parts[i] : std::string_view();
        std::string filled;
        if ((flags & 32) != 0 && i == 1) part = at_most_records(part, 32);
        if ((flags & 32) != 0 && i == 2 && !part.empty()) {
            const std::size_t at = std::min<std::size_t>(part.size(), 514);
            filled = with_filler(part.substr(0, at), part.substr(at));
            part = filled;
        }
        std::string name(kScanFiles[i]);
        if ((flags & 1) != 0)
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (i == 2 && (flags & 2) != 0) name.replace(name.size() - 3, 3, "dbt");
        if (i == 2 && (flags & 8) != 0)
            make_pipe(dir / name);
        else if (!part.empty())
            write_file(dir / name, part);
        else if ((flags & 16) != 0)
            make_folder(dir / name);
    }
}

}  // namespace salvane::fuzz
