// fopen on Windows: the UTF-8 path and the mode in UTF-16.
#include <cwchar>

#include "platform/wide_win.hpp"
#include "utf8_path.hpp"

namespace salvane::testing {

std::FILE* open_file(const std::string& path, const char* mode) {
    return _wfopen(platform::long_path(path).c_str(), platform::widen(mode).c_str());
}

}  // namespace salvane::testing
