// What the user is told when the window cannot open: the windowing library's
// failure said in French, its own English text kept only as a last line, for
// a report.
#pragma once

#include <string>
#include <string_view>

namespace salvane {

// `text` (the French message), then, when the library reported a failure
// (`code` its GLFW error code, `description` its text), the cause in French
// and, on a last line, the library's text as it gave it.
std::string startup_failure_text(std::string text, int code, std::string_view description);

}  // namespace salvane
