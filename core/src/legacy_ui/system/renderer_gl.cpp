// OpenGL renderers: the toolkit's OpenGL3 renderer on a 3.0 context, and its
// OpenGL2 renderer on whatever context the system offers (1.1 to 2.1 on the
// machines that refuse 3.0: Remote Desktop, virtual machines, old graphics).
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>

#include "system/renderer.hpp"

namespace salvane {

namespace {

// The entry points of one of the toolkit's OpenGL renderers, gathered so that one GLRenderer class
// can drive either the OpenGL3 or the OpenGL2 layer through the same calls.
struct GLBackend {
    const char* name;
    bool (*init)();
    void (*shutdown)();
    void (*new_frame)();
    void (*render)(ImDrawData*);
    bool (*create_device_objects)();
    void (*destroy_fonts)();
    bool (*create_fonts)();
};

// The OpenGL3 layer takes a GLSL version string. "#version 130" is the shading language that goes
// with the 3.0 context that open_opengl3 asks for, so the lambda fixes it here.
constexpr GLBackend kOpenGL3{"OpenGL 3",
                             [] { return ImGui_ImplOpenGL3_Init("#version 130"); },
                             ImGui_ImplOpenGL3_Shutdown,
                             ImGui_ImplOpenGL3_NewFrame,
                             ImGui_ImplOpenGL3_RenderDrawData,
                             ImGui_ImplOpenGL3_CreateDeviceObjects,
                             ImGui_ImplOpenGL3_DestroyFontsTexture,
                             ImGui_ImplOpenGL3_CreateFontsTexture};
constexpr GLBackend kOpenGL2{"OpenGL 2",
                             ImGui_ImplOpenGL2_Init,
                             ImGui_ImplOpenGL2_Shutdown,
                             ImGui_ImplOpenGL2_NewFrame,
                             ImGui_ImplOpenGL2_RenderDrawData,
                             ImGui_ImplOpenGL2_CreateDeviceObjects,
                             ImGui_ImplOpenGL2_DestroyFontsTexture,
                             ImGui_ImplOpenGL2_CreateFontsTexture};

class GLRenderer final : public Renderer {
public:
    // backend_ is kept as a reference. That holds only because kOpenGL3 and kOpenGL2 are namespace
    // constants that outlive every renderer.
    GLRenderer(GLFWwindow* window, const GLBackend& backend) : backend_(backend) {
        window_ = window;
    }
    // The window's context made current.
    void start() {
        // The context must be current before any GL call, including the texture-size query below.
        glfwMakeContextCurrent(window_);
        // An interval of 1 makes each glfwSwapBuffers wait for the display's vertical refresh.
        glfwSwapInterval(1);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_);
    }
    // A candidate that run() drops after start_toolkit failed has only what it set up undone: the
    // two flags tell which layers started, and the window is always destroyed.
    ~GLRenderer() override {
        if (started_) backend_.shutdown();
        if (platform_) ImGui_ImplGlfw_Shutdown();
        glfwDestroyWindow(window_);
    }
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    const char* name() const override { return backend_.name; }
    int max_texture_side() const override { return max_texture_; }
    // Both layers of the toolkit set up on the window's current context.
    bool start_toolkit() override {
        platform_ = ImGui_ImplGlfw_InitForOpenGL(window_, false);
        // The backend is started only on a platform layer that came up, so started_ implies
        // platform_.
        started_ = platform_ && backend_.init();
        return started_;
    }
    bool create_device_objects() override { return backend_.create_device_objects(); }
    // The atlas has already been baked again by install_fonts, so the old texture is dropped and a
    // new one is uploaded from it.
    void recreate_fonts() override {
        backend_.destroy_fonts();
        backend_.create_fonts();
    }
    void new_frame() override { backend_.new_frame(); }
    void present(ImDrawData& data, int width, int height) override {
        // The viewport is set on every frame, because the framebuffer size changes when the window
        // is resized or its scale changes.
        glViewport(0, 0, width, height);
        // RGB (12, 12, 12) at opacity 180/255, premultiplied
        glClearColor(8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        backend_.render(&data);
        glfwSwapBuffers(window_);
    }

private:
    const GLBackend& backend_;
    GLint max_texture_ = 0;
    bool platform_ = false;
    bool started_ = false;
};

std::unique_ptr<Renderer> open_gl(const WindowSpec& spec, const GLBackend& backend, int major,
                                  int minor) {
    // spec.hints resets every hint to its default first. Version hints left by an earlier OpenGL 3
    // attempt therefore do not carry over into the OpenGL 2 one.
    spec.hints();
    // A major of 0 sets no version, so the system gives whatever context it offers. A 3.0 request
    // that it refuses leaves glfwCreateWindow returning null.
    if (major > 0) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    }
    GLFWwindow* window = glfwCreateWindow(spec.width, spec.height, spec.title, nullptr, nullptr);
    if (window == nullptr) return nullptr;
    auto renderer = std::make_unique<GLRenderer>(window, backend);
    renderer->start();
    return renderer;
}

}  // namespace

// The version requested is 3.0, matching the GLSL 130 that kOpenGL3 passes to the toolkit.
std::unique_ptr<Renderer> open_opengl3(const WindowSpec& spec) {
    return open_gl(spec, kOpenGL3, 3, 0);
}

std::unique_ptr<Renderer> open_opengl2(const WindowSpec& spec) {
    return open_gl(spec, kOpenGL2, 0, 0);
}

}  // namespace salvane
