// Work run as a user who is not root, for the POSIX tests of permissions (root
// reads and lists everything whatever they say).
#pragma once

#include <functional>
#include <string>

namespace salvane::testing {

// What `work` returns, run in a child process that gives up root first (as
// "nobody"); "the child failed" when it could not.
std::string as_a_user(const std::function<std::string()>& work);

}  // namespace salvane::testing
