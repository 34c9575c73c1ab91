// A fresh folder under the system's temporary directory, removed with all it
// holds when the test is done. Fixtures are written into it, never into the tree.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "utf8_path.hpp"

namespace salvane::testing {

class TempDir {
public:
    TempDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = base / ("salvane_test_" + std::to_string(random() % 1000000000));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as UTF-8 text (the system's bytes on POSIX), as the scan takes it.
    std::string dir() const { return utf8_of(path_); }
    // A path inside, as UTF-8 text (the system's bytes on POSIX) or as a path.
    std::string file(const std::string& name) const { return utf8_of(at(name)); }
    std::filesystem::path at(const std::string& name) const { return path_ / path_from_utf8(name); }

private:
    std::filesystem::path path_;
};

}  // namespace salvane::testing
