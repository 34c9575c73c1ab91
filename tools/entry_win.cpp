// salvane-cli's entry point on Windows: the arguments arrive in UTF-16 and go
// on in UTF-8; the console shows UTF-8, and the standard streams carry bytes
// untranslated, so the output is the same as on Linux byte for byte.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "platform/wide_win.hpp"

int wmain(int argc, wchar_t** argv) {
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> utf8;
    for (int i = 1; i < argc; ++i) utf8.push_back(salvane::platform::narrow(argv[i]));
    const std::vector<std::string_view> args(utf8.begin(), utf8.end());
    return salvane::cli::run(args);
}
