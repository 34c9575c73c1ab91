// Where the window first opens: its preferred size in points, unless that
// exceeds the monitor's work area (the screen less the taskbar and panels), then
// the largest size that fits; never below the window's minimum size where the
// screen allows it; centred on the work area. Pure: the window applies it.
#pragma once

namespace salvane {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct SizePoints {
    float width, height;
};

// The window's decorations around its client area, in screen coordinates.
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct Placement {
    Rect client;      // where the window's client area goes, in screen coordinates
    int min_width;    // the least size the user may give it
    int min_height;
    bool operator==(const Placement&) const = default;
};

// `work_area` in screen coordinates; `scale` screen coordinates per point (the
// monitor's content scale).
Placement first_placement(Rect work_area, float scale, Frame frame, SizePoints preferred,
                          SizePoints minimum);

}  // namespace salvane
