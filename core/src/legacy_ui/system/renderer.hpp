// The window and the toolkit's renderer that draws into it, behind a narrow
// interface: OpenGL 3.0 or, where that is refused, OpenGL 2.1 and older
// (renderer_gl.cpp), and Direct3D 11 on Windows (renderer_d3d11_win.cpp).
// Which renderers a system tries, and in what order, is in one file per
// system (renderer_posix.cpp, renderer_d3d11_win.cpp). A renderer owns its
// window, created hidden: the caller shows it once the renderer has drawn.
// Opening one makes the window and the device alone; the toolkit's layers
// are set up on them afterwards (start_toolkit), so that the font atlas can
// be baked on another thread meanwhile without sharing the toolkit's
// allocation counters.
#pragma once

#include <memory>
#include <span>

struct GLFWwindow;
struct ImDrawData;

namespace salvane {

class Renderer {
public:
    virtual ~Renderer() = default;
    GLFWwindow* window() const { return window_; }
    // For the diagnostic line on the standard error stream ("OpenGL 3", say).
    virtual const char* name() const = 0;
    // The largest texture side the device takes (the font atlas's bound).
    virtual int max_texture_side() const = 0;
    // Sets up the toolkit's platform and renderer layers on the window and
    // the device; false when they refuse them.
    virtual bool start_toolkit() = 0;
    // Creates the toolkit's device objects and the texture of the font atlas
    // (built beforehand); false when this renderer cannot draw after all.
    virtual bool create_device_objects() = 0;
    // The font atlas's texture made anew from the atlas built again.
    virtual void recreate_fonts() = 0;
    virtual void new_frame() = 0;
    // Clears the window's `width` × `height` pixels, draws and presents.
    virtual void present(ImDrawData& data, int width, int height) = 0;

protected:
    GLFWwindow* window_ = nullptr;
};

// What every window is made with: its size in screen coordinates, its title,
// and the hints they all share (set after glfwDefaultWindowHints).
struct WindowSpec {
    int width;
    int height;
    const char* title;
    void (*hints)();
};

// A hidden window with its renderer, or null when this system's graphics
// refuse one.
using OpenRenderer = std::unique_ptr<Renderer> (*)(const WindowSpec&);

// The renderers of this system, the preferred one first.
std::span<const OpenRenderer> renderers();

std::unique_ptr<Renderer> open_opengl3(const WindowSpec& spec);
std::unique_ptr<Renderer> open_opengl2(const WindowSpec& spec);

}  // namespace salvane
