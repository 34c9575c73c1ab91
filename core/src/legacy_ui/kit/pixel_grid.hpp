// The pixel grid: rectangles, borders and rules painted with every edge on a
// pixel boundary whatever the window's scale, and the colour conversion for
// the toolkit.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "kit/palette.hpp"

namespace salvane {

// Straight-alpha colour for the toolkit.
inline ImU32 im(Color c) { return straight(c); }

// ---- the pixel grid ----------------------------------------------------------
// Layout is in points and the window draws io.DisplayFramebufferScale pixels
// per point: at 125 or 150 % an edge laid out in points falls inside a row of
// pixels, and a 1-point border is a pixel and a half, which anti-aliasing
// smears over two half-tone rows. The kit paints its rectangles through these:
// every edge on a pixel boundary, borders a whole number of pixels wide, the
// anti-aliased fringe one pixel wide.

// Pixels per point of the frame being drawn (the window's pixels are square).
float pixels_per_point();
// `r` with each edge moved to the nearest pixel boundary.
ImRect on_pixels(const ImRect& r);
// Fills min to max (on pixels) in `col`, corners rounded by `radius`
// (`corners`: the rounded ones, ImDrawFlags_RoundCorners*; 0: all).
void paint_fill(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 col, float radius,
                ImDrawFlags corners = 0);
// A border `width` points wide inside the edge of min to max (on pixels),
// as whole pixels, at least one; its middle line is rounded by `radius`, as
// the toolkit rounds a stroked rectangle.
void paint_border(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 col, float radius,
                  float width = 1, ImDrawFlags corners = 0);
// A horizontal rule from x0 to x1, its top at y, `width` points thick as
// whole pixels (at least one), the way paint_border draws a side.
void paint_rule(ImDrawList* list, float x0, float x1, float y, ImU32 col, float width = 1);

}  // namespace salvane
