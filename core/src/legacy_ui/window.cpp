// The desktop window: GLFW with an OpenGL 3 context, the toolkit's GLFW and
// OpenGL3 backends, and the event loop. Layout is in points: the frame maps the
// window's pixels to points with the monitor's content scale, and the fonts are
// baked at that scale so text stays crisp. Idle, the loop waits for events.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>

#include "fonts.hpp"
#include "salvbox_app.hpp"
#include "shown_frame.hpp"

namespace salvane {

namespace {

constexpr const char* kTitle = "Salvane \u2014 pack PCPAIE";
constexpr int kWidth = 1100, kHeight = 780, kMinWidth = 940, kMinHeight = 600;

// Shared with the GLFW callbacks through the window's user pointer.
struct LoopState {
    int frames_left = 6;      // frames still to draw after the last event
    float scale = 1.0f;       // pixels per point in force
    float wanted_scale = 1.0f;
    bool exposed = false;     // the window system asks for the window's pixels again
};

LoopState& state_of(GLFWwindow* w) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(w)); }

// Input and window events: the toolkit needs a couple of frames to settle.
void wake(GLFWwindow* w) { state_of(w).frames_left = 6; }

void install_wake_callbacks(GLFWwindow* w) {
    glfwSetCursorPosCallback(w, [](GLFWwindow* win, double, double) { wake(win); });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int, int, int) { wake(win); });
    glfwSetScrollCallback(w, [](GLFWwindow* win, double, double) { wake(win); });
    glfwSetKeyCallback(w, [](GLFWwindow* win, int, int, int, int) { wake(win); });
    glfwSetCharCallback(w, [](GLFWwindow* win, unsigned) { wake(win); });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int) { wake(win); });
    glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int) { wake(win); });
    glfwSetWindowSizeCallback(w, [](GLFWwindow* win, int, int) { wake(win); });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) {
        state_of(win).exposed = true;
        wake(win);
    });
    glfwSetWindowContentScaleCallback(w, [](GLFWwindow* win, float x, float) {
        state_of(win).wanted_scale = x > 0 ? x : 1.0f;
        wake(win);
    });
}

float content_scale(GLFWwindow* w) {
    float x = 1, y = 1;
    glfwGetWindowContentScale(w, &x, &y);
    return x > 0 ? x : 1.0f;
}

void set_size_limits(GLFWwindow* w, float scale) {
    glfwSetWindowSizeLimits(w, static_cast<int>(std::lround(kMinWidth * scale)),
                            static_cast<int>(std::lround(kMinHeight * scale)), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
}

// The backend reports window pixels; the screens work in points.
void map_to_points(GLFWwindow* w, float scale) {
    ImGuiIO& io = ImGui::GetIO();
    int ww = 0, wh = 0, fw = 0, fh = 0;
    glfwGetWindowSize(w, &ww, &wh);
    glfwGetFramebufferSize(w, &fw, &fh);
    if (ww <= 0 || wh <= 0) return;
    const float window_to_points = static_cast<float>(fw) / static_cast<float>(ww) / scale;
    io.DisplaySize = ImVec2(static_cast<float>(fw) / scale, static_cast<float>(fh) / scale);
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    if (ImGui::IsMousePosValid(&io.MousePos)) {
        io.MousePos = ImVec2(io.MousePos.x * window_to_points, io.MousePos.y * window_to_points);
    }
}

}  // namespace

void run() {
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, kTitle);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kTitle);
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, kTitle, nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return;
    }
    LoopState loop;
    glfwSetWindowUserPointer(window, &loop);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    loop.scale = loop.wanted_scale = content_scale(window);
    set_size_limits(window, loop.scale);
    install_wake_callbacks(window);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    install_fonts(io, loop.scale);
    apply_theme(ImGui::GetStyle());
    ImGui_ImplGlfw_InitForOpenGL(window, true);  // chains to the callbacks above
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return;
    }

    {
        SalvboxApp app(make_native_dialogs());
        ShownFrame shown;
        while (!glfwWindowShouldClose(window)) {
            if (app.repaint_requested) {
                glfwWaitEventsTimeout(1.0 / 60);  // a scan or an animation: keep drawing
            } else if (loop.frames_left > 0) {
                glfwPollEvents();
            } else if (io.WantTextInput) {
                glfwWaitEventsTimeout(0.3);  // the text cursor blinks
            } else {
                glfwWaitEvents();
            }
            if (loop.frames_left > 0) --loop.frames_left;

            if (loop.wanted_scale != loop.scale) {
                loop.scale = loop.wanted_scale;
                install_fonts(io, loop.scale);
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
                set_size_limits(window, loop.scale);
                shown.forget();
            }

            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            map_to_points(window, loop.scale);
            ImGui::NewFrame();
            app.update();
            ImGui::Render();

            int fw = 0, fh = 0;
            glfwGetFramebufferSize(window, &fw, &fh);
            if (loop.exposed) {
                loop.exposed = false;
                shown.forget();
            }
            if (shown.same(*ImGui::GetDrawData(), fw, fh)) continue;  // those pixels are on screen
            glViewport(0, 0, fw, fh);
            // RGB (12, 12, 12) at opacity 180/255, premultiplied
            glClearColor(8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 180 / 255.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(window);
        }
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
}

}  // namespace salvane
