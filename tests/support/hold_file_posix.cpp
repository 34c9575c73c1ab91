// POSIX systems have no hold that a reader must respect.
#include "hold_file.hpp"

namespace salvane::testing {

std::shared_ptr<void> hold_file(const std::string&) { return nullptr; }

}  // namespace salvane::testing
