// On Windows the window has the icon of the program file (its GLFW_ICON
// resource): nothing to give.
#include "system/window_icon.hpp"

namespace salvane {

void set_window_icon(GLFWwindow*) {}

}  // namespace salvane
