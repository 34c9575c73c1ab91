// salvane-cli pack (not built yet).
#include <cstdio>

#include "commands.hpp"

namespace salvane::cli {

int cmd_pack(Args) {
    std::fputs("salvane-cli pack: not available yet\n", stderr);
    return 2;
}

}  // namespace salvane::cli
