// Where a file's bytes go when they are written as they are made (a pack, a
// printed summary) rather than held whole: the file being written, stdout, or
// a digest.
#pragma once

#include <functional>
#include <string_view>

namespace salvane {

// Receives bytes in order; false when it could not take them (a full disk):
// the writer then sends nothing more and fails.
using ByteSink = std::function<bool(std::string_view)>;

}  // namespace salvane
