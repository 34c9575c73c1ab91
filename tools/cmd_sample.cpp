// salvane-cli sample (not built yet).
#include <cstdio>

#include "commands.hpp"

namespace salvane::cli {

int cmd_sample(Args) {
    std::fputs("salvane-cli sample: not available yet\n", stderr);
    return 2;
}

}  // namespace salvane::cli
