// The desktop window: GLFW with an OpenGL context, the toolkit's GLFW backend
// and its OpenGL3 renderer, or its OpenGL2 renderer where only an older
// OpenGL can be had (Remote Desktop, virtual machines, old graphics), and the
// event loop. Layout is in points: the frame maps the window's pixels to
// points with the monitor's content scale, and the fonts are baked at that
// scale so text stays crisp. Keys, mouse buttons and characters go through
// an input queue that hands them to the toolkit one press or release per key
// and frame. Idle, the loop waits for events. When no window can be had at
// all, the user is told why.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bidi.hpp"
#include "fonts.hpp"
#include "input_queue.hpp"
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
    InputQueue input;         // keys, buttons and characters not yet given to the toolkit
};

LoopState& state_of(GLFWwindow* w) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(w)); }

// Input and window events: the toolkit needs a couple of frames to settle.
void wake(GLFWwindow* w) { state_of(w).frames_left = 6; }

// The window's events. Keys, buttons and characters wait in the input
// queue; the pointer, the wheel, the focus and the window's own events go to
// the toolkit's GLFW layer at once. Installed after that layer, which is told
// to install none of its own.
void install_callbacks(GLFWwindow* w) {
    glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int, int action, int) {
        // the toolkit repeats a held key itself
        if (key >= 0 && action != GLFW_REPEAT) {
            state_of(win).input.push(
                InputEvent::key(static_cast<unsigned>(key), action == GLFW_PRESS));
        }
        wake(win);
    });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int button, int action, int) {
        double x = 0, y = 0;
        glfwGetCursorPos(win, &x, &y);
        if (button >= 0) {
            state_of(win).input.push(
                InputEvent::button(static_cast<unsigned>(button), action == GLFW_PRESS,
                                   ImVec2(static_cast<float>(x), static_cast<float>(y))));
        }
        wake(win);
    });
    glfwSetCharCallback(w, [](GLFWwindow* win, unsigned c) {
        state_of(win).input.push(InputEvent::character(c));
        wake(win);
    });
    glfwSetCursorPosCallback(w, [](GLFWwindow* win, double, double) { wake(win); });
    glfwSetScrollCallback(w, [](GLFWwindow* win, double x, double y) {
        ImGui_ImplGlfw_ScrollCallback(win, x, y);
        wake(win);
    });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int entered) {
        ImGui_ImplGlfw_CursorEnterCallback(win, entered);
        wake(win);
    });
    glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int focused) {
        ImGui_ImplGlfw_WindowFocusCallback(win, focused);
        wake(win);
    });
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

// The modifier flags from the keys the queue has put down, as the toolkit's
// GLFW layer derives them.
void derive_modifiers(ImGuiIO& io) {
    const auto down = [&io](int left, int right) { return io.KeysDown[left] || io.KeysDown[right]; };
    io.KeyCtrl = down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
    io.KeySuper = down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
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

// The last error GLFW reported, for the message of a failed start.
std::string& glfw_error() {
    static std::string text;
    return text;
}

// The toolkit's renderer for the context that could be had.
struct Renderer {
    bool (*init)() = nullptr;
    void (*shutdown)() = nullptr;
    void (*new_frame)() = nullptr;
    void (*render)(ImDrawData*) = nullptr;
    void (*destroy_fonts)() = nullptr;
    bool (*create_fonts)() = nullptr;
};

constexpr Renderer kOpenGL3{[] { return ImGui_ImplOpenGL3_Init("#version 130"); },
                            ImGui_ImplOpenGL3_Shutdown,
                            ImGui_ImplOpenGL3_NewFrame,
                            ImGui_ImplOpenGL3_RenderDrawData,
                            ImGui_ImplOpenGL3_DestroyFontsTexture,
                            ImGui_ImplOpenGL3_CreateFontsTexture};
constexpr Renderer kOpenGL2{[] { return ImGui_ImplOpenGL2_Init(); },
                            ImGui_ImplOpenGL2_Shutdown,
                            ImGui_ImplOpenGL2_NewFrame,
                            ImGui_ImplOpenGL2_RenderDrawData,
                            ImGui_ImplOpenGL2_DestroyFontsTexture,
                            ImGui_ImplOpenGL2_CreateFontsTexture};

void common_window_hints() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, kTitle);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kTitle);
}

// A window with an OpenGL 3.0 context, else one with whatever OpenGL the
// system offers (1.1 to 2.1 on the machines that refuse 3.0); null when none.
GLFWwindow* create_window(bool& modern) {
    common_window_hints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    if (GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, kTitle, nullptr, nullptr)) {
        modern = true;
        return window;
    }
    common_window_hints();
    modern = false;
    return glfwCreateWindow(kWidth, kHeight, kTitle, nullptr, nullptr);
}

std::string with_reason(std::string text) {
    if (!glfw_error().empty()) text += "\n\nD\u00E9tail : " + glfw_error();
    return text;
}

}  // namespace

bool run() {
    // Started where FriBidi is missing (from inside the zip, say): what to do.
    if (const auto bidi = bidi::ready(); !bidi) {
        report_startup_failure(bidi.error());
        return false;
    }
    glfwSetErrorCallback([](int, const char* description) {
        glfw_error() = description != nullptr ? description : "";
    });
    if (!glfwInit()) {
        report_startup_failure(with_reason(
            "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : aucun affichage graphique "
            "n'est disponible."));
        return false;
    }
    bool modern = false;
    GLFWwindow* window = create_window(modern);
    if (!window) {
        report_startup_failure(with_reason(
            "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : aucun contexte OpenGL n'a pu "
            "\u00EAtre cr\u00E9\u00E9 sur cette machine.\n\nMettez \u00E0 jour le pilote de la "
            "carte graphique, ou lancez Salvane directement sur le poste plut\u00F4t qu'\u00E0 "
            "travers le Bureau \u00E0 distance ou une machine virtuelle."));
        glfwTerminate();
        return false;
    }
    LoopState loop;
    glfwSetWindowUserPointer(window, &loop);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    loop.scale = loop.wanted_scale = content_scale(window);
    set_size_limits(window, loop.scale);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    install_fonts(io, loop.scale);
    if (!io.Fonts->Build()) {
        report_startup_failure(
            "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : ses polices de caract\u00E8res "
            "n'ont pas pu \u00EAtre pr\u00E9par\u00E9es (m\u00E9moire insuffisante ?).");
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return false;
    }
    apply_theme(ImGui::GetStyle());
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    install_callbacks(window);
    // The OpenGL3 renderer on a 3.0 context; the OpenGL2 one where that
    // context was refused or its shaders cannot be had.
    Renderer renderer = kOpenGL2;
    if (modern && kOpenGL3.init()) {
        renderer = kOpenGL3;
    } else if (!kOpenGL2.init()) {
        report_startup_failure(
            "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : l'OpenGL de cette machine ne "
            "permet pas de dessiner l'interface.\n\nMettez \u00E0 jour le pilote de la carte "
            "graphique, ou lancez Salvane directement sur le poste.");
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        glfwTerminate();
        return false;
    }

    {
        SalvboxApp app(make_native_dialogs());
        ShownFrame shown;
        while (!glfwWindowShouldClose(window)) {
            if (!loop.input.empty()) {
                glfwPollEvents();  // input still queued: one more frame at once
            } else if (app.repaint_requested) {
                glfwWaitEventsTimeout(1.0 / 60);  // a scan or an animation: keep drawing
            } else if (loop.frames_left > 0 || fonts_lack_met_characters()) {
                glfwPollEvents();
            } else if (io.WantTextInput) {
                glfwWaitEventsTimeout(0.3);  // the text cursor blinks
            } else {
                glfwWaitEvents();
            }
            if (loop.frames_left > 0) --loop.frames_left;

            // a new scale, or characters met in the last frame's texts that
            // the atlas has no glyph of yet
            if (loop.wanted_scale != loop.scale || fonts_lack_met_characters()) {
                loop.scale = loop.wanted_scale;
                install_fonts(io, loop.scale);
                renderer.destroy_fonts();
                renderer.create_fonts();
                set_size_limits(window, loop.scale);
                shown.forget();
            }

            renderer.new_frame();
            ImGui_ImplGlfw_NewFrame();
            if (loop.input.feed(io)) wake(window);  // let the toolkit settle after it
            derive_modifiers(io);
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
            renderer.render(ImGui::GetDrawData());
            glfwSwapBuffers(window);
        }
    }

    renderer.shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return true;
}

}  // namespace salvane
