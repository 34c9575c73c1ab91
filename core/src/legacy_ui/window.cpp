// The desktop window: GLFW, the toolkit's GLFW backend and the first renderer
// this system offers that works (renderer.hpp), and the event loop. The
// window is made hidden, sized to fit the monitor's work area, and shown once
// its renderer has drawn. Layout is in points: the frame maps the window's
// pixels to points with the monitor's content scale, and the fonts are baked
// at that scale, within the device's largest texture, so text stays crisp;
// a new scale (the window moved to another monitor) bakes them again. Keys,
// mouse buttons and characters go through an input queue that hands them to
// the toolkit one press or release per key and frame, each key with the
// modifiers the system gave with it. Idle, the loop waits for events. When no
// window can be had at all, the user is told why, in French.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bidi.hpp"
#include "kit/fonts.hpp"
#include "kit/shown_frame.hpp"
#include "screens/salvbox_app.hpp"
#include "system/input_queue.hpp"
#include "system/renderer.hpp"
#include "system/startup_message.hpp"
#include "system/window_icon.hpp"
#include "system/window_size.hpp"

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
    WindowProbe* probe = nullptr;
};

LoopState& state_of(GLFWwindow* w) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(w)); }

// Input and window events: the toolkit needs a couple of frames to settle.
void wake(GLFWwindow* w) { state_of(w).frames_left = 6; }

// The modifiers held once a key event has happened, from those the window
// system gives with it (some systems give them as they were before the
// event): a modifier key's own flag follows the state of that key on either
// side, which GLFW has updated before calling back.
int modifiers_after(GLFWwindow* w, int key, int glfw_mods) {
    struct Modifier {
        int left, right, glfw, imgui;
    };
    static constexpr Modifier kModifiers[] = {
        {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_MOD_CONTROL, ImGuiKeyModFlags_Ctrl},
        {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT, GLFW_MOD_SHIFT, ImGuiKeyModFlags_Shift},
        {GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, GLFW_MOD_ALT, ImGuiKeyModFlags_Alt},
        {GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER, GLFW_MOD_SUPER, ImGuiKeyModFlags_Super},
    };
    int mods = ImGuiKeyModFlags_None;
    for (const Modifier& m : kModifiers) {
        const bool held = key == m.left || key == m.right
                              ? glfwGetKey(w, m.left) == GLFW_PRESS || glfwGetKey(w, m.right) == GLFW_PRESS
                              : (glfw_mods & m.glfw) != 0;
        if (held) mods |= m.imgui;
    }
    return mods;
}

// The window's events. Keys, buttons and characters wait in the input
// queue; the pointer, the wheel, the focus and the window's own events go to
// the toolkit's GLFW layer at once. Installed after that layer, which is told
// to install none of its own.
void install_callbacks(GLFWwindow* w) {
    glfwSetKeyCallback(w, [](GLFWwindow* win, int key, int, int action, int mods) {
        WindowProbe* probe = state_of(win).probe;
        if (probe != nullptr && action == GLFW_PRESS) probe->key_pressed();
        // the toolkit repeats a held key itself
        if (key >= 0 && action != GLFW_REPEAT) {
            state_of(win).input.push(InputEvent::key(static_cast<unsigned>(key),
                                                     action == GLFW_PRESS,
                                                     modifiers_after(win, key, mods)));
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
        if (!focused) state_of(win).input.forget_modifiers();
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

float content_scale(GLFWwindow* w) {
    float x = 1, y = 1;
    glfwGetWindowContentScale(w, &x, &y);
    return x > 0 ? x : 1.0f;
}

// The monitor's work area in screen coordinates (the primary one: where the
// window opens).
Rect work_area() {
    Rect r;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        glfwGetMonitorWorkarea(monitor, &r.x, &r.y, &r.width, &r.height);
    }
    return r;
}

Placement placement(GLFWwindow* w, float scale) {
    Frame frame;
    glfwGetWindowFrameSize(w, &frame.left, &frame.top, &frame.right, &frame.bottom);
    Rect area = work_area();
    if (area.width <= 0 || area.height <= 0) {
        area = Rect{0, 0, 1 << 14, 1 << 14};  // no monitor known: no bound
    }
    return first_placement(area, scale, frame, {kWidth, kHeight}, {kMinWidth, kMinHeight});
}

void set_size_limits(GLFWwindow* w, float scale) {
    const Placement p = placement(w, scale);
    glfwSetWindowSizeLimits(w, p.min_width, p.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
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
struct GlfwError {
    int code = 0;
    std::string description;
};
GlfwError& glfw_error() {
    static GlfwError error;
    return error;
}

void common_window_hints() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once its renderer has drawn
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, kTitle);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kTitle);
}

// The native dialogs, after which the window is drawn again at once: the
// dialog covered it, and the system may not say so before the pointer moves.
class RepaintingDialogs final : public Dialogs {
public:
    RepaintingDialogs(std::unique_ptr<Dialogs> dialogs, GLFWwindow* window)
        : dialogs_(std::move(dialogs)), window_(window) {}
    std::optional<std::string> pick_folder(const std::string& title) override {
        auto chosen = dialogs_->pick_folder(title);
        repaint();
        return chosen;
    }
    std::optional<std::string> save_file(const SaveRequest& request) override {
        auto chosen = dialogs_->save_file(request);
        repaint();
        return chosen;
    }
    void message_box(const std::string& caption, const std::string& text) override {
        dialogs_->message_box(caption, text);
        repaint();
    }
    bool ask_yes_no(const std::string& caption, const std::string& question) override {
        const bool yes = dialogs_->ask_yes_no(caption, question);
        repaint();
        return yes;
    }

private:
    void repaint() {
        state_of(window_).exposed = true;
        wake(window_);
        glfwPostEmptyEvent();
    }
    std::unique_ptr<Dialogs> dialogs_;
    GLFWwindow* window_;
};

// The font atlas, baked on a thread of its own while the first renderer
// makes its window and device: each takes about a fifth of the start. The
// bake is for the primary monitor's scale, where the window opens, and for
// no texture limit; its texels are turned into the RGBA the renderers upload
// there too. A window of another scale, or a device that does not take that
// atlas as it is (unlimited_atlas_serves), has its atlas baked again. The
// toolkit's own layers are set up on the renderer only once the bake is
// over: both would count allocations in the toolkit's context.
class EarlyBake {
public:
    EarlyBake(ImGuiIO& io, float scale)
        : scale_(scale), baked_(std::async(std::launch::async, [&io, scale] {
              if (!install_fonts(io, scale, kAnyTextureSide)) return false;
              unsigned char* pixels = nullptr;
              int width = 0, height = 0;
              io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
              return true;
          })) {}
    ~EarlyBake() { wait(); }
    EarlyBake(const EarlyBake&) = delete;
    EarlyBake& operator=(const EarlyBake&) = delete;

    void wait() {
        if (baked_.valid()) baked_.wait();
    }

    // The atlas of a window of `scale` on a device of `max_texture_side`:
    // false when it cannot be had.
    bool install(ImGuiIO& io, float scale, int max_texture_side) {
        if (baked_.valid() && baked_.get() && scale == scale_ &&
            unlimited_atlas_serves(*io.Fonts, max_texture_side)) {
            return true;
        }
        return install_fonts(io, scale, max_texture_side);
    }

private:
    float scale_;
    std::future<bool> baked_;
};

float primary_monitor_scale() {
    float x = 1, y = 1;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &x, &y);
    return x > 0 ? x : 1.0f;
}

std::string with_reason(std::string text) {
    return startup_failure_text(std::move(text), glfw_error().code, glfw_error().description);
}

}  // namespace

bool run(WindowProbe* probe) {
    // Started where FriBidi is missing (from inside the zip, say): what to do.
    if (const auto bidi = bidi::ready(); !bidi) {
        report_startup_failure(bidi.error());
        return false;
    }
    glfwSetErrorCallback([](int code, const char* description) {
        glfw_error() = GlfwError{code, description != nullptr ? description : ""};
    });
    if (!glfwInit()) {
        report_startup_failure(with_reason(
            "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : aucun affichage graphique "
            "n'est disponible."));
        return false;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;

    // The first renderer of this system that opens a window and draws with
    // the fonts baked for its device.
    LoopState loop;
    loop.probe = probe;
    const WindowSpec spec{kWidth, kHeight, kTitle, common_window_hints};
    std::unique_ptr<Renderer> renderer;
    bool opened = false, baked = true;
    {
        EarlyBake early(io, primary_monitor_scale());
        for (const OpenRenderer open : renderers()) {
            std::unique_ptr<Renderer> candidate = open(spec);
            if (!candidate) continue;
            opened = true;
            loop.scale = loop.wanted_scale = content_scale(candidate->window());
            // The atlas's texture fits the device's largest (1024 texels on OpenGL 1.1).
            baked = early.install(io, loop.scale, candidate->max_texture_side());
            if (baked && candidate->start_toolkit() && candidate->create_device_objects()) {
                renderer = std::move(candidate);
                break;
            }
        }
    }
    if (!renderer) {
        if (!opened) {
            report_startup_failure(with_reason(
                "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : aucun contexte OpenGL n'a pu "
                "\u00EAtre cr\u00E9\u00E9 sur cette machine.\n\nMettez \u00E0 jour le pilote de "
                "la carte graphique, ou lancez Salvane directement sur le poste plut\u00F4t "
                "qu'\u00E0 travers le Bureau \u00E0 distance ou une machine virtuelle."));
        } else if (!baked) {
            report_startup_failure(
                "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : ses polices de caract\u00E8res "
                "n'ont pas pu \u00EAtre pr\u00E9par\u00E9es (m\u00E9moire insuffisante ?).");
        } else {
            report_startup_failure(
                "La fen\u00EAtre de Salvane ne peut pas s'ouvrir : l'OpenGL de cette machine ne "
                "permet pas de dessiner l'interface.\n\nMettez \u00E0 jour le pilote de la carte "
                "graphique, ou lancez Salvane directement sur le poste.");
        }
        ImGui::DestroyContext();
        glfwTerminate();
        return false;
    }
    std::fprintf(stderr, "Salvane : rendu %s, atlas des polices %d \u00D7 %d\n", renderer->name(),
                 io.Fonts->TexWidth, io.Fonts->TexHeight);
    GLFWwindow* window = renderer->window();
    glfwSetWindowUserPointer(window, &loop);
    set_window_icon(window);
    apply_theme(ImGui::GetStyle());
    install_callbacks(window);
    {
        // The preferred size where the work area has room for it, centred.
        const Placement p = placement(window, loop.scale);
        glfwSetWindowSizeLimits(window, p.min_width, p.min_height, GLFW_DONT_CARE,
                                GLFW_DONT_CARE);
        glfwSetWindowSize(window, p.client.width, p.client.height);
        glfwSetWindowPos(window, p.client.x, p.client.y);
    }

    {
        std::unique_ptr<Dialogs> dialogs = probe != nullptr ? probe->dialogs() : nullptr;
        if (!dialogs) dialogs = make_native_dialogs();
        SalvboxApp app(std::make_unique<RepaintingDialogs>(std::move(dialogs), window));
        ShownFrame shown;
        bool shown_once = false;
        while (!glfwWindowShouldClose(window)) {
            if (!loop.input.empty()) {
                glfwPollEvents();  // input still queued: one more frame at once
            } else if (app.repaint_requested) {
                glfwWaitEventsTimeout(1.0 / 60);  // a scan or an animation: keep drawing
            } else if (loop.frames_left > 0 || fonts_lack_drawn_glyphs()) {
                glfwPollEvents();
            } else if (io.WantTextInput) {
                glfwWaitEventsTimeout(0.3);  // the text cursor blinks
            } else {
                glfwWaitEvents();
            }
            if (loop.frames_left > 0) --loop.frames_left;

            // a new scale, or characters met in the last frame's texts that
            // the atlas has no glyph of yet
            if (loop.wanted_scale != loop.scale || fonts_lack_drawn_glyphs()) {
                loop.scale = loop.wanted_scale;
                install_fonts(io, loop.scale, renderer->max_texture_side());
                renderer->recreate_fonts();
                set_size_limits(window, loop.scale);
                shown.forget();
            }

            renderer->new_frame();
            ImGui_ImplGlfw_NewFrame();
            if (loop.input.feed(io)) wake(window);  // let the toolkit settle after it
            map_to_points(window, loop.scale);
            ImGui::NewFrame();
            app.update();
            ImGui::Render();
            if (probe != nullptr) probe->frame_drawn(app);

            int fw = 0, fh = 0;
            glfwGetFramebufferSize(window, &fw, &fh);
            if (loop.exposed) {
                loop.exposed = false;
                shown.forget();
            }
            if (shown.same(*ImGui::GetDrawData(), fw, fh)) continue;  // those pixels are on screen
            renderer->present(*ImGui::GetDrawData(), fw, fh);
            if (probe != nullptr) probe->frame_presented();
            if (!shown_once) {
                // one window, shown once, with its first frame drawn
                glfwShowWindow(window);
                shown_once = true;
            }
        }
    }

    renderer.reset();
    ImGui::DestroyContext();
    glfwTerminate();
    return true;
}

}  // namespace salvane
