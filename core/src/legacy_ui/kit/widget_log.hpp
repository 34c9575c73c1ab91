// What the widget kit drew in a frame, for the headless tests: every labelled
// widget and text with its rectangle. The log is attached to the toolkit's
// io.UserData by a test harness; the desktop program attaches none.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

namespace salvane {

struct LoggedWidget {
    enum class Kind { Text, Button };
    Kind kind = Kind::Text;
    std::string label;
    std::string shown;  // the label as drawn: its display form
    ImVec2 min;
    ImVec2 max;
    bool enabled = true;
};

// The widget that held the keyboard focus in a frame: where it was drawn and
// whether its focus ring showed.
struct LoggedFocus {
    ImVec2 min;
    ImVec2 max;
    bool ring = false;
};

struct WidgetLog {
    std::vector<LoggedWidget> frame;  // what the last (or current) frame drew
    std::vector<std::string> font_misses;
    std::optional<LoggedFocus> focus;  // in the last (or current) frame

    // Called by the harness before each frame.
    void begin_frame() {
        frame.clear();
        focus.reset();
    }
};

inline WidgetLog* widget_log() {
    return ImGui::GetCurrentContext() ? static_cast<WidgetLog*>(ImGui::GetIO().UserData) : nullptr;
}

}  // namespace salvane
