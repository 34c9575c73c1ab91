// The icon's pixels (drawn at build time by scripts/make_icon.sh) given to
// the window system, which picks the size it shows.
#include <GLFW/glfw3.h>

#include <vector>

#include "system/window_icon.hpp"

namespace salvane {

extern const IconImage kWindowIcons[];
extern const int kWindowIconCount;

void set_window_icon(GLFWwindow* window) {
    std::vector<GLFWimage> images;
    for (int i = 0; i < kWindowIconCount; ++i) {
        const IconImage& icon = kWindowIcons[i];
        // GLFW reads the pixels only
        images.push_back(GLFWimage{icon.size, icon.size, const_cast<unsigned char*>(icon.rgba)});
    }
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}

}  // namespace salvane
