// Paths held as UTF-8 text (the system's bytes on POSIX) turned into
// std::filesystem paths and back, and files opened by such a path: on Windows
// a narrow path would otherwise go through the ANSI code page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace salvane::testing {

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// fopen on a UTF-8 path.
std::FILE* open_file(const std::string& path, const char* mode);

}  // namespace salvane::testing
