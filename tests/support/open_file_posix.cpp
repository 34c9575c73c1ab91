// fopen on POSIX systems, where a path is its bytes.
#include "utf8_path.hpp"

namespace salvane::testing {

std::FILE* open_file(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

}  // namespace salvane::testing
