// The key, mouse-button and character events of the window, kept in the order
// the window system sent them and handed to the toolkit frame by frame. The
// toolkit sees a key or a button only as down or up at each frame, so a press
// and its release that arrive between two frames (a quick tap while a frame
// is slow to draw) would never be seen: each frame takes at most one press or
// release of a given key or button, and the rest waits for the next frames.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace salvane {

struct InputEvent {
    enum class Kind : std::uint8_t { Key, MouseButton, Char };
    Kind kind = Kind::Key;
    // the key or button number, or the character (a Unicode code point)
    unsigned code = 0;
    // pressed (true) or released (Key, MouseButton)
    bool down = false;
    // where the pointer stood, in the window's coordinates (MouseButton)
    ImVec2 pos{0, 0};
    // the modifiers held once the key event happened, as the window system
    // tells them with it (ImGuiKeyModFlags: Ctrl, Shift, Alt, Super): a
    // modifier key's own press sets its flag, its release clears it (Key)
    int mods = ImGuiKeyModFlags_None;

    static InputEvent key(unsigned code, bool down, int mods = ImGuiKeyModFlags_None) {
        return {Kind::Key, code, down, {}, mods};
    }
    static InputEvent button(unsigned code, bool down, ImVec2 pos) {
        return {Kind::MouseButton, code, down, pos, ImGuiKeyModFlags_None};
    }
    static InputEvent character(unsigned code) {
        return {Kind::Char, code, false, {}, ImGuiKeyModFlags_None};
    }
    bool operator==(const InputEvent& o) const {
        return kind == o.kind && code == o.code && down == o.down && pos.x == o.pos.x &&
               pos.y == o.pos.y && mods == o.mods;
    }
};

class InputQueue {
public:
    void push(const InputEvent& event) { events_.push_back(event); }
    bool empty() const { return events_.empty(); }

    // The events of the next frame, taken from the front in their order. The
    // frame ends before a second press or release of a key or button it
    // already holds, before a character that follows a key press or a
    // button event in it (the toolkit applies a frame's characters before
    // its keys, and to the field focused before its clicks), and, once it
    // holds a key press, before a key event with other modifiers (the
    // toolkit has one modifier state per frame).
    std::vector<InputEvent> next_frame();

    // Takes the next frame's events and applies them to `io`: keys go down
    // or up (io.KeysDown) and the modifier flags (io.KeyCtrl…) are those of
    // the frame's last key event, kept in the frames without one,
    // buttons go down or up and stay so in the frames that follow
    // (the platform layer writes io.MouseDown every frame: call this after
    // it), characters are typed (a surrogate, which no character is, as
    // U+FFFD), and the pointer stands where the last
    // button event of the frame happened. True when it took any event.
    bool feed(ImGuiIO& io);
    // The window lost the keyboard: the modifiers held then are not held
    // any more as far as the next frames know (its next key event tells).
    void forget_modifiers() { mods_ = ImGuiKeyModFlags_None; }

private:
    std::deque<InputEvent> events_;
    std::array<bool, ImGuiMouseButton_COUNT> buttons_{};
    int mods_ = ImGuiKeyModFlags_None;
};

}  // namespace salvane
