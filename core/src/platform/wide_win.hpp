// UTF-8 ⇄ UTF-16 for the Windows calls, and the long form of a path
// (\\?\C:\… or \\?\UNC\…) that lifts the 260-character limit.
#pragma once

#include <string>
#include <string_view>

namespace salvane::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The absolute long form of a UTF-8 path, for CreateFileW and its kin.
std::wstring long_path(std::string_view utf8);

}  // namespace salvane::platform
