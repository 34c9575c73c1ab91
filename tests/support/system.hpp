// The system the tests run on, for the few expectations that differ by
// system: Windows' file names ignore letter case, and its error texts are
// its own.
#pragma once

namespace salvane::testing {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace salvane::testing
