// Texts as the kit draws them: the widgets' shared answer (Response), labels
// and one-line texts measured and drawn in their display form, sizes that fit
// a width, gaps, the ellipsis of a cut line, tooltips, captions and help text,
// and the widget log's entries. Each lays itself out at the toolkit's cursor in
// the current window, or paints at a given place, and keeps no state.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "kit/fonts.hpp"
#include "kit/palette.hpp"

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

// Size in points of a face as drawn (the atlas holds it at pixels-per-point).
float drawn_size(const ImFont* f);
// Size of `s` (already in display form) in face `f` as drawn; with
// `wrap_width`, wrapped at that width.
ImVec2 measure(ImFont* f, std::string_view s, float wrap_width = -1.0f);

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

// A tooltip showing `shown` (already in display form) with room between the
// text and the border: no cut descender, no letter against the edge.
inline const ImVec2 kTooltipPadding{8, 5};
void tooltip(std::string_view shown);

// Help text under a field, and a field's caption (with a red star when required).
void hint_txt(std::string_view s);
void field_label(std::string_view caption, bool required);

// Enters a widget or a text into the widget log, when a test attached one.
void log_widget(bool button, std::string_view label, ImVec2 min, ImVec2 max, bool enabled);

}  // namespace salvane
