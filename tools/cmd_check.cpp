// salvane-cli check (not built yet).
#include <cstdio>

#include "commands.hpp"

namespace salvane::cli {

int cmd_check(Args) {
    std::fputs("salvane-cli check: not available yet\n", stderr);
    return 2;
}

}  // namespace salvane::cli
