// What the frame last put on screen was made of, so that the window loop
// leaves out drawing a frame that would put the same pixels there again (the
// frames that follow an event while nothing moves, the text cursor's wakes
// between blinks).
#pragma once

#include <imgui.h>

#include <vector>

namespace salvane {

class ShownFrame {
public:
    // Whether drawing `data` into a framebuffer of this size gives what is on
    // screen already: the same draw data to the byte (vertices, indices and
    // commands with their clip rectangles and textures). If not, `data` is
    // taken as what the screen holds once it is drawn.
    bool same(const ImDrawData& data, int fb_width, int fb_height);
    // The screen no longer holds the last frame: the window was exposed, or
    // the texture the frame drew with was made again.
    void forget() { shown_.clear(); }

private:
    std::vector<unsigned char> shown_;
    std::vector<unsigned char> next_;
};

}  // namespace salvane
