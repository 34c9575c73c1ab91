// What the fuzz targets and their seed writer share: the separator that cuts
// one input into several files, a scratch folder of the process's own where
// those files are written, and the check that stops a run with its reason.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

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

// Holds whatever the build type: NDEBUG does not turn these off.
#define SALVANE_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::salvane::fuzz::fail(__FILE__, __LINE__, #condition))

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

    // An empty folder for the next input.
    const std::filesystem::path& fresh() {
        std::error_code ec;
        std::filesystem::remove_all(case_, ec);
        std::filesystem::create_directory(case_, ec);
        if (ec) {
            std::fprintf(stderr, "cannot create %s: %s\n", case_.c_str(), ec.message().c_str());
            std::abort();
        }
        return case_;
    }

    // Writes `bytes` as `name` in the folder fresh() made; returns its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string path = (case_ / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fclose(f) != 0) {
            std::perror(path.c_str());
            std::abort();
        }
        return path;
    }

    // A named pipe, or a folder, called `name` in the folder fresh() made.
    void pipe(std::string_view name) const {
        const std::string path = (case_ / name).string();
        if (::mkfifo(path.c_str(), 0600) != 0) {
            std::perror(path.c_str());
            std::abort();
        }
    }
    void folder(std::string_view name) const {
        const std::filesystem::path path = case_ / name;
        std::error_code ec;
        std::filesystem::create_directory(path, ec);
        if (ec) {
            std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), ec.message().c_str());
            std::abort();
        }
    }

private:
    std::filesystem::path root_;
    std::filesystem::path case_;
};

}  // namespace salvane::fuzz
