// The pixel grid: edges moved to pixel boundaries, borders and rules whole
// pixels wide.
#include "kit/pixel_grid.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace salvane {

// ---- the pixel grid ----------------------------------------------------------

float pixels_per_point() {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.y;
    return scale > 0 ? scale : 1.0f;
}

namespace {

// The pixel boundary nearest to `v` points, in pixels.
float pixel_edge(float v, float scale) { return std::floor(v * scale + 0.5f); }

ImVec2 pixel_corner(ImVec2 p, float scale) {
    return ImVec2(pixel_edge(p.x, scale), pixel_edge(p.y, scale));
}

// Runs `paint`, which draws on `list` in pixels given the scale, then brings
// what it drew back to points. Drawn in pixels, the toolkit's anti-aliased
// fringe, one unit wide, is one pixel wide, and a stroke is as many pixels
// wide as it is asked.
template <typename Paint>
void in_pixels(ImDrawList* list, Paint&& paint) {
    const float scale = pixels_per_point();
    const int first = list->VtxBuffer.Size;
    paint(scale);
    if (scale == 1.0f) return;
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImVec2& p = list->VtxBuffer[i].pos;
        p = ImVec2(p.x / scale, p.y / scale);
    }
}

}  // namespace

ImRect on_pixels(const ImRect& r) {
    const float scale = pixels_per_point();
    return ImRect(pixel_corner(r.Min, scale) / scale, pixel_corner(r.Max, scale) / scale);
}

void paint_fill(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 col, float radius,
                ImDrawFlags corners) {
    if ((col & IM_COL32_A_MASK) == 0) return;
    in_pixels(list, [&](float scale) {
        list->AddRectFilled(pixel_corner(min, scale), pixel_corner(max, scale), col, radius * scale,
                            corners);
    });
}

void paint_border(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 col, float radius, float width,
                  ImDrawFlags corners) {
    if ((col & IM_COL32_A_MASK) == 0 || width <= 0) return;
    in_pixels(list, [&](float scale) {
        // whole pixels, rounded down as a browser draws borders: a 1-point
        // border is one pixel wide at 125, 150 and 175 %, two at 200 %
        const float pixels = std::max(std::floor(width * scale + 1e-3f), 1.0f);
        const ImVec2 half(pixels / 2, pixels / 2);
        list->PathRect(pixel_corner(min, scale) + half, pixel_corner(max, scale) - half,
                       radius * scale, corners);
        list->PathStroke(col, ImDrawFlags_Closed, pixels);
    });
}

void paint_rule(ImDrawList* list, float x0, float x1, float y, ImU32 col, float width) {
    if ((col & IM_COL32_A_MASK) == 0 || width <= 0) return;
    in_pixels(list, [&](float scale) {
        const float pixels = std::max(std::floor(width * scale + 1e-3f), 1.0f);
        const ImVec2 start = pixel_corner(ImVec2(x0, y), scale);
        list->AddRectFilled(start, ImVec2(pixel_edge(x1, scale), start.y + pixels), col);
    });
}

}  // namespace salvane
