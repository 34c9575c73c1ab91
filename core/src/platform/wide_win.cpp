// UTF-8 ⇄ UTF-16 conversions and long paths for the Windows build.
#include <windows.h>

#include "wide_win.hpp"

namespace salvane::platform {

// Uses two calls: the first, with no buffer, gets the UTF-16 length in code units; the second
// fills a string of exactly that length. Explicit lengths mean no terminator is counted. Empty
// input returns early because a zero length is an error for the API.
std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// Uses the same two-call sizing in the other direction, counting UTF-8 bytes.
std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), utf8.data(),
                        size, nullptr, nullptr);
    return utf8;
}

std::wstring long_path(std::string_view utf8) {
    const std::wstring wide = widen(utf8);
    if (wide.empty() || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
    // GetFullPathNameW resolves "." and "..", turns "/" into "\" and has no length limit.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // On success the second call returns the length without the null, so it is below `size`. Any
    // other result falls back to the path as given.
    if (written == 0 || written >= size) return wide;
    full.resize(written);
    // A UNC path \\server\share\x becomes \\?\UNC\server\share\x, dropping its two leading
    // backslashes; a drive path C:\x becomes \\?\C:\x.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace salvane::platform
