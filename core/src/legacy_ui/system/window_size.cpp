// Where the window first opens and its smallest size, from the work area, the
// content scale and the frame the window system adds (window_size.hpp).
#include "system/window_size.hpp"

#include <algorithm>
#include <cmath>

namespace salvane {

Placement first_placement(Rect work_area, float scale, Frame frame, SizePoints preferred,
                          SizePoints minimum) {
    if (!(scale > 0)) scale = 1;
    const auto px = [scale](float points) { return static_cast<int>(std::lround(points * scale)); };
    // The client area the work area has room for once the decorations are drawn.
    const int room_w = std::max(1, work_area.width - frame.left - frame.right);
    const int room_h = std::max(1, work_area.height - frame.top - frame.bottom);
    Placement p{};
    p.min_width = std::min(px(minimum.width), room_w);
    p.min_height = std::min(px(minimum.height), room_h);
    p.client.width = std::clamp(room_w, p.min_width, std::max(p.min_width, px(preferred.width)));
    p.client.height =
        std::clamp(room_h, p.min_height, std::max(p.min_height, px(preferred.height)));
    const int outer_w = p.client.width + frame.left + frame.right;
    const int outer_h = p.client.height + frame.top + frame.bottom;
    p.client.x = work_area.x + std::max(0, (work_area.width - outer_w) / 2) + frame.left;
    p.client.y = work_area.y + std::max(0, (work_area.height - outer_h) / 2) + frame.top;
    return p;
}

}  // namespace salvane
