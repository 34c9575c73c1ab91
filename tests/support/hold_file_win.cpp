// Holds a file on Windows: CreateFileW with no sharing at all, as the payroll
// program holds its tables.
#include <windows.h>

#include "hold_file.hpp"
#include "platform/wide_win.hpp"

namespace salvane::testing {

std::shared_ptr<void> hold_file(const std::string& path) {
    const HANDLE h = CreateFileW(platform::long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::shared_ptr<void>(h, [](void* held) { CloseHandle(static_cast<HANDLE>(held)); });
}

}  // namespace salvane::testing
