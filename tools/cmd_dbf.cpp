// salvane-cli dbf (not built yet).
#include <cstdio>

#include "commands.hpp"

namespace salvane::cli {

int cmd_dbf(Args) {
    std::fputs("salvane-cli dbf: not available yet\n", stderr);
    return 2;
}

}  // namespace salvane::cli
