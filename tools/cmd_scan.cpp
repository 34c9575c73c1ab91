// salvane-cli scan (not built yet).
#include <cstdio>

#include "commands.hpp"

namespace salvane::cli {

int cmd_scan(Args) {
    std::fputs("salvane-cli scan: not available yet\n", stderr);
    return 2;
}

}  // namespace salvane::cli
