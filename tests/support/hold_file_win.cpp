// Holds a file on Windows: CreateFileW with no sharing, or shared and locked
// whole with LockFileEx, as the payroll program holds its tables.
#include <windows.h>

#include "hold_file.hpp"
#include "platform/wide_win.hpp"

namespace salvane::testing {

std::shared_ptr<void> hold_file(const std::string& path, Hold how) {
    const DWORD sharing = how == Hold::Open ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE h = CreateFileW(platform::long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (how == Hold::Locked) {
        OVERLAPPED whole{};
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole)) {
            CloseHandle(h);
            return nullptr;
        }
    }
    return std::shared_ptr<void>(h, [](void* held) { CloseHandle(static_cast<HANDLE>(held)); });
}

}  // namespace salvane::testing
