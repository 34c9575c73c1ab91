// The window's icon in the title bar and the task bar: on Linux the program
// gives the window system its pixels; on Windows the window takes the icon of
// the program file, which it holds as a resource.
#pragma once

struct GLFWwindow;

namespace salvane {

// One square image of the icon: `size` × `size` pixels, RGBA, rows from the top.
struct IconImage {
    int size;
    const unsigned char* rgba;
};

void set_window_icon(GLFWwindow* window);

}  // namespace salvane
