// The widget kit: the small set of drawing operations that give the interface
// its look (buttons, step indicator, captions, text fields, help text) and the
// layout pieces the screens share (texts, gaps, framed groups, columns). Each
// widget lays itself out at the toolkit's cursor in the current window, paints,
// and returns what happened this frame; none keeps state of its own.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/fonts.hpp"
#include "kit/palette.hpp"

struct ImGuiWindow;

namespace salvane {

// What a widget saw this frame.
struct Response {
    bool hovered = false;
    bool clicked = false;  // a primary click was completed on it this frame
    bool focused = false;
    bool changed = false;  // text fields: the text changed this frame
    ImVec2 min;
    ImVec2 max;
};

inline constexpr float kAuto = std::numeric_limits<float>::quiet_NaN();

// The number in decimal digits, groups of three separated by U+00A0.
std::string fmt_int(std::uint32_t value);

// ---- text and spacing --------------------------------------------------------
// Texts are given in logical form and measured and drawn in their display form
// (display_text); the widget log keeps both.
// One label; with `wrap`, wrapped to the right edge of the current region.
Response text(std::string_view s, float points, Color color,
              Family family = Family::Proportional, bool wrap = false);
// Size of a one-line text in points.
ImVec2 text_size(std::string_view s, float points, Family family = Family::Proportional);
// Draws a one-line text at a position without laying it out.
void paint_text(ImDrawList* list, ImVec2 pos, std::string_view s, float points, Color color,
                Family family = Family::Proportional);
// A size to draw text at: a size baked into the atlas, drawn at `scale` (at
// most 1) times its size.
struct TextSize {
    float points = 12;
    float scale = 1;
};
// The largest size, `points` or below, at which the one-line text `s` is at
// most `max_width` wide: `points` itself or a smaller size the screens use
// where one serves, else the largest half point that fits, drawn from a face
// of its own once the atlas holds it (want_size) and scaled from the smallest
// size until then.
TextSize fitting_size(std::string_view s, float points, float max_width, Family family);
// Draws a one-line text whose right end is at `right`, vertically centred on
// `centre_y`. Returns the rectangle drawn.
ImRect paint_text_right(ImDrawList* list, float right, float centre_y, std::string_view s,
                        TextSize size, Color color, Family family = Family::Proportional);
// Extra vertical space on top of the normal item spacing.
void gap(float points);
// One line of text at `pos`, cut with an ellipsis where it would cross `max_x`
// (a right-to-left line keeps its right end, the ellipsis at its left); a cut
// text shows whole as a tooltip while hovered. Returns true when cut.
bool ellipsis_text(ImVec2 pos, float max_x, std::string_view s, float points, Color color,
                   Family family = Family::Proportional);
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

// The toolkit's single-line text field on `buffer` under the label `id`, in
// the pushed font, which is the proportional one at `points`. While the field
// is not being edited its text is drawn in display form (display_text) in
// `color`; while it is, the toolkit draws the logical text, so that the cursor
// and the selection move character by character as typed. Returns true when
// the text changed.
// A text holding NUL characters is edited whole, each NUL shown as kNulShown
// (display_text.hpp) and stored back as a NUL.
bool text_field(const char* id, std::string& buffer, float points, Color color);

// A tooltip showing `shown` (already in display form) with room between the
// text and the border: no cut descender, no letter against the edge.
inline const ImVec2 kTooltipPadding{8, 5};
void tooltip(std::string_view shown);

// ---- kit ---------------------------------------------------------------------
void hint_txt(std::string_view s);
void field_label(std::string_view caption, bool required);
Response input_ui(std::string& buffer, std::string_view hint, float width);
// The frame of a hovered widget in the light theme: what the border of a
// single-line text field becomes while the pointer is over it and it has not
// the keyboard focus.
inline constexpr Color kFieldHoverBorder = Color{105, 105, 105, 255};
// Paints that border over a field drawn with the theme's frame, min to max.
void paint_field_hover_border(ImDrawList* list, ImVec2 min, ImVec2 max);
// min_width kAuto: as wide as the label plus 32 points.
Response react_btn(float min_width, float min_height, float label_points, std::string_view label,
                   bool secondary, bool enabled);
bool tool_btn(std::string_view label, Color text_color, Color fill, Color border);
bool pill_btn(std::string_view label, Color text_color, Color fill, Color border);
Response icon_btn(std::string_view glyph, Color color, Color hover_color, Color hover_fill,
                  std::string_view tooltip);
// One wizard step: disc, label and, for index 0 and 1, the connector.
void step_dot(int index, std::string_view label, int current);
// Width step_dot takes for a label.
float step_dot_width(int index, std::string_view label);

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
// the content when the scope ends.
class ScrollArea {
public:
    static constexpr float kBarWidth = 8;
    static constexpr float kReserved = 4;
    // The height of the toolkit's horizontal bar, when one is asked for: its
    // grab is as thick as the vertical one.
    static constexpr float kSidewaysBarHeight = kBarWidth + 6;

    // `flags` adds to the area's own, as a horizontal scroll bar.
    ScrollArea(const char* id, ImVec2 size, ImGuiWindowFlags flags = 0);
    ~ScrollArea();
    ScrollArea(const ScrollArea&) = delete;
    ScrollArea& operator=(const ScrollArea&) = delete;

private:
    ImGuiWindow* window_ = nullptr;
};

// Width left in the current region from the cursor.
float available_width();

// Straight-alpha colour for the toolkit.
inline ImU32 im(Color c) { return straight(c); }

// Paints a rounded rectangle's shadow as a few stacked translucent layers.
// With `opaque_fill_follows`, the rectangle is filled opaquely right after,
// and the layers may be left out where that fill hides them.
void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float radius, const Shadow& shadow,
                  bool opaque_fill_follows = false);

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

void log_widget(bool button, std::string_view label, ImVec2 min, ImVec2 max, bool enabled);

}  // namespace salvane
