// The queue of input events: what one frame takes, and how it reaches the toolkit.
#include "system/input_queue.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

namespace salvane {

std::vector<InputEvent> InputQueue::next_frame() {
    std::vector<InputEvent> taken;
    bool keys_or_clicks = false;  // a key went down or a button moved in this frame
    const auto held = [&taken](const InputEvent& e) {
        return std::any_of(taken.begin(), taken.end(), [&e](const InputEvent& t) {
            return t.kind == e.kind && t.code == e.code;
        });
    };
    std::optional<int> pressed_with;  // the modifiers of the frame's key presses
    while (!events_.empty()) {
        const InputEvent& e = events_.front();
        if (e.kind == InputEvent::Kind::Char ? keys_or_clicks : held(e)) break;
        if (e.kind == InputEvent::Kind::Key) {
            if (pressed_with && *pressed_with != e.mods) break;
            if (e.down) pressed_with = e.mods;
        }
        if (e.kind == InputEvent::Kind::MouseButton || (e.kind == InputEvent::Kind::Key && e.down)) {
            keys_or_clicks = true;
        }
        taken.push_back(e);
        events_.pop_front();
    }
    return taken;
}

bool InputQueue::feed(ImGuiIO& io) {
    const std::vector<InputEvent> events = next_frame();
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::Key:
                if (e.code < std::size(io.KeysDown)) io.KeysDown[e.code] = e.down;
                mods_ = e.mods;
                break;
            case InputEvent::Kind::MouseButton:
                if (e.code < buttons_.size()) buttons_[e.code] = e.down;
                io.MousePos = e.pos;
                break;
            case InputEvent::Kind::Char:
                // A surrogate is no character (a window system may hand one
                // on unpaired): the toolkit would store it as bytes that are
                // not UTF-8.
                io.AddInputCharacter(e.code >= 0xD800 && e.code <= 0xDFFF ? 0xFFFD : e.code);
                break;
        }
    }
    for (std::size_t b = 0; b < buttons_.size(); ++b) io.MouseDown[b] = buttons_[b];
    io.KeyCtrl = (mods_ & ImGuiKeyModFlags_Ctrl) != 0;
    io.KeyShift = (mods_ & ImGuiKeyModFlags_Shift) != 0;
    io.KeyAlt = (mods_ & ImGuiKeyModFlags_Alt) != 0;
    io.KeySuper = (mods_ & ImGuiKeyModFlags_Super) != 0;
    return !events.empty();
}

}  // namespace salvane
