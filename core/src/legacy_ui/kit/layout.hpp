// The layout pieces the screens share: bands laid out by hand and where their
// tops fall, items flowing in lines, framed groups with their shadow, narrowed
// regions and the scrolling areas with their floating bar.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kit/palette.hpp"
#include "kit/texts.hpp"

struct ImGuiWindow;

namespace salvane {

// Ends a band laid out by hand from `top_left`: the cursor goes below it as
// if one item of `size` had been placed there.
void end_band(ImVec2 top_left, ImVec2 size);

// Where the tops of `count` bands of one height fall when end_band lays them
// out one under another from `y0` with the vertical item spacing `spacing`:
// the toolkit starts each line at the truncated (toward zero) float sum
// top + height + spacing. Worked out in closed form where the float sums are
// provably exact enough, else band by band, so a long list costs the same as
// a short one and the tops are exactly those of laying every band out.
class BandTops {
public:
    BandTops(float y0, float height, float spacing, std::size_t count);

    std::size_t count() const { return count_; }
    // Top of band i (i ≤ count); top(count()) is where the cursor stands after
    // the last band.
    float top(std::size_t i) const;
    // The bands [first, last) whose rectangle from their top down by `height`
    // meets the interval (lo, hi), as ImGui::IsRectVisible tests a rectangle
    // against a clipping rectangle from lo to hi.
    std::pair<std::size_t, std::size_t> meeting(float lo, float hi) const;

private:
    float y0_;
    float height_;
    std::size_t count_;
    // closed form: from y1_ the first `rising_` steps add `step_below_` (the
    // sums are negative and truncate upward), the others `step_above_`
    double y1_ = 0;
    double rising_ = 0;
    double step_below_ = 0;
    double step_above_ = 0;
    std::vector<float> walked_;  // every top, when the closed form cannot be trusted
};

// Items laid out left to right, each centred vertically in its line, the
// normal item spacing between them; with `wrap`, an item that would cross the
// region's right edge starts a new line. `draw` draws at the cursor.
struct FlowItem {
    ImVec2 size;
    std::function<void()> draw;
};
void flow(const std::vector<FlowItem>& items, bool wrap);

// ---- framed groups -----------------------------------------------------------
struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
};
inline constexpr Margin margin_all(float m) { return Margin{m, m, m, m}; }

struct Shadow {
    ImVec2 offset{0, 2};
    float blur = 10;
    Color color = Color{0, 0, 0, 14};
};

struct FrameStyle {
    Color fill = Color{0, 0, 0, 0};
    float border_width = 0;
    Color border = Color{0, 0, 0, 0};
    float radius = 0;
    ImDrawFlags corners = 0;  // the rounded corners (ImDrawFlags_RoundCorners*); 0: all
    Margin margin;
    std::optional<Shadow> shadow;
    float width = kAuto;  // outer width; kAuto: fit the content
};

// A group drawn over a background: fill, border, radius and shadow are painted
// behind the content once its size is known. Use through `frame`. `painted`,
// when given, receives the rectangle the background was painted in.
class FrameScope {
public:
    explicit FrameScope(const FrameStyle& style, ImRect* painted = nullptr);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    FrameStyle style_;
    ImDrawListSplitter splitter_;
    ImDrawList* list_ = nullptr;
    ImRect* painted_ = nullptr;
    ImVec2 origin_;
    float saved_work_max_x_ = 0;
    float saved_content_max_x_ = 0;
};

// Draws `body` in a frame; returns the rectangle of the frame's background.
template <typename Body>
ImRect frame(const FrameStyle& style, Body&& body) {
    ImRect painted;
    {
        FrameScope scope(style, &painted);
        body();
    }
    return painted;
}

// The current window's region narrowed to [left, right] (screen x); items
// start at `left` and wrap at `right` until the scope ends.
class RegionScope {
public:
    RegionScope(float left, float right);
    ~RegionScope();
    RegionScope(const RegionScope&) = delete;
    RegionScope& operator=(const RegionScope&) = delete;

private:
    float saved_work_max_x_ = 0;
    float saved_content_max_x_ = 0;
};

// A vertically scrolling child window whose scroll bar floats over the
// content: 8 points wide along the area's right edge, shown while the content
// is taller than the area, with 4 points beside the content always kept free
// for it (the content's width does not change when the bar comes or goes).
// The bar answers the pointer before the content under it and is painted over
// the content when the scope ends. The wheel reaches it through
// scroll_with_wheel, not through the toolkit.
class ScrollArea {
public:
    static constexpr float kBarWidth = 8;
    static constexpr float kReserved = 4;
    // The height of the toolkit's horizontal bar, when one is asked for: its
    // grab is as thick as the vertical one.
    static constexpr float kSidewaysBarHeight = kBarWidth + 6;

    // `flags` adds to the area's own, as a horizontal scroll bar. With
    // `scroll_to`, the area shows its content from there in this very frame,
    // whatever it held before (the toolkit would keep a wanted scroll within
    // the extent of the last frame's content, another page's); the next
    // frame keeps it within what the new content allows.
    ScrollArea(const char* id, ImVec2 size, ImGuiWindowFlags flags = 0,
               std::optional<float> scroll_to = std::nullopt);
    ~ScrollArea();
    ScrollArea(const ScrollArea&) = delete;
    ScrollArea& operator=(const ScrollArea&) = delete;

private:
    ImGuiWindow* window_ = nullptr;
};

// The wheel, as browsers and native lists pass it on: called once a frame
// before anything is drawn, it scrolls the scroll area under the pointer (or
// the one the wheel went to a moment ago, while the pointer has not moved),
// and what that area cannot take, at its end, goes on to the area holding it,
// and so on up to the page. Shift turns the wheel sideways; Ctrl leaves it
// alone.
void scroll_with_wheel();

// Width left in the current region from the cursor.
float available_width();

// Paints a rounded rectangle's shadow as a few stacked translucent layers.
// With `opaque_fill_follows`, the rectangle is filled opaquely right after,
// and the layers may be left out where that fill hides them.
void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float radius, const Shadow& shadow,
                  bool opaque_fill_follows = false);

}  // namespace salvane
