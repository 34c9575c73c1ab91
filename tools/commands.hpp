// The commands of salvane-cli. Each takes the arguments after its name and
// returns the process exit status: 0 success, 1 failure, 2 usage error.
#pragma once

#include <span>
#include <string_view>

namespace salvane::cli {

using Args = std::span<const std::string_view>;

// The whole program: the command named by the first argument.
int run(Args args);

int cmd_dbf(Args args);
int cmd_scan(Args args);
int cmd_sample(Args args);
int cmd_check(Args args);
int cmd_pack(Args args);
int cmd_summary(Args args);
int cmd_batch(Args args);

}  // namespace salvane::cli
