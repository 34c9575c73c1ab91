// The kit's buttons and step indicator, drawn with the toolkit's low-level item
// API (ItemSize / ItemAdd / ButtonBehavior) and the window's draw list, so that
// every size, colour and state is exactly the kit's own.
#include "kit/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/focus.hpp"
#include "kit/layout.hpp"
#include "kit/pixel_grid.hpp"

namespace salvane {

namespace {

// Sets the pointer to a hand for this frame; each button calls it only while the pointer is over
// it (react_btn also requires it to be enabled).
void hand_cursor() { ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); }

}  // namespace

// The width is the label's width plus 32 points, or min_width when that is larger; the height is
// at least 34. For example, a label 80 wide gives 112 with kAuto or a min_width of 100, and 150
// with a min_width of 150.
Response react_btn(float min_width, float min_height, float label_points, std::string_view label,
                   bool secondary, bool enabled) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 ls = text_size(label, label_points, Family::Strong);
    // kAuto is NaN, and std::max(NaN, x) returns NaN, so it needs its own case.
    const float w = std::isnan(min_width) ? ls.x + 32 : std::max(min_width, ls.x + 32);
    const float h = std::max(min_height, 34.0f);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(w, h));
    // The ID is hashed from the label's bytes, so two buttons with the same label under the same
    // ID stack share one ID.
    const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
    // ItemSize runs before ItemAdd, so the cursor moves past the button even when it is clipped.
    ImGui::ItemSize(bb.GetSize(), -1.0f);
    Response r{false, false, false, false, bb.Min, bb.Max};
    // A disabled button is not registered with the keyboard focus and gets an empty KeyFocus.
    const KeyFocus key = enabled ? focusable(id, bb) : KeyFocus{};
    r.focused = key.focused;
    // When clipped, the response keeps its rectangle but nothing is painted or logged.
    if (!ImGui::ItemAdd(bb, id)) return r;
    bool hovered = false;
    if (enabled) {
        bool held = false;
        // A mouse click through ButtonBehavior and a key press on the focused button count the
        // same.
        r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held) || key.pressed;
    } else {
        // A disabled button still reports hover, without ButtonBehavior, so it can never be
        // clicked; hover colours and the hand need it enabled (h_on).
        hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max) && ImGui::IsWindowHovered();
    }
    r.hovered = hovered;
    const bool h_on = hovered && enabled;
    // Each colour at its own opacity, then the whole button at a: the
    // opacities multiply once, on the opaque palette colour.
    const std::uint8_t a = enabled ? 255 : 102;
    const auto at = [a](Color c, unsigned opacity = 255) {
        // This rounds the product of the two opacities. When enabled (a 255) an opacity stays as
        // given: (128·255+127)/255 = 128. When disabled (a 102), 128 gives (13056+127)/255 = 51.
        return tinted(c, static_cast<std::uint8_t>((opacity * a + 127) / 255));
    };
    Color fill, label_color;
    std::optional<Color> border;
    if (!secondary) {
        fill = at(h_on ? ACCENT_STRONG : ACCENT);
        label_color = at(SURFACE);
    } else {
        fill = at(SURFACE);
        border = h_on ? at(MUTED, 128) : at(LINE);
        label_color = at(h_on ? INK : INK_SOFT);
    }
    ImDrawList* list = window->DrawList;
    paint_fill(list, bb.Min, bb.Max, im(fill), 8);
    if (border) paint_border(list, bb.Min, bb.Max, im(*border), 8);
    // The label is centred: it starts half the leftover size in from the corner.
    paint_text(list, bb.Min + (bb.GetSize() - ls) * 0.5f, label, label_points, label_color,
               Family::Strong);
    if (h_on) hand_cursor();
    // The focus ring is painted after the fill, border and label, so it lies on top of them.
    if (key.ring) paint_focus_ring(list, bb.Min, bb.Max, 8);
    // The button is logged even when disabled, with its enabled state.
    log_widget(true, label, bb.Min, bb.Max, enabled);
    return r;
}

namespace {

// The box is the label plus the margins. ItemAdd, ButtonBehavior and the log use the label's
// rectangle; the focus, the fill, the border and the ring use the outer one.
bool framed_label_btn(std::string_view label, Color text_color, Color fill, Color border,
                      Margin m, float radius) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 ls = text_size(label, 12);
    const ImVec2 pos = window->DC.CursorPos;
    // With tool_btn's margins, a label 60×14 gives a box 80×24.
    const ImRect outer(pos, pos + ImVec2(ls.x + m.left + m.right, ls.y + m.top + m.bottom));
    const ImRect label_bb(pos + ImVec2(m.left, m.top), pos + ImVec2(m.left, m.top) + ls);
    const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
    ImGui::ItemSize(outer.GetSize(), -1.0f);
    const KeyFocus key = focusable(id, outer);
    if (!ImGui::ItemAdd(label_bb, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(label_bb, id, &hovered, &held) || key.pressed;
    ImDrawList* list = window->DrawList;
    paint_fill(list, outer.Min, outer.Max, im(fill), radius);
    paint_border(list, outer.Min, outer.Max, im(border), radius);
    paint_text(list, label_bb.Min, label, 12, text_color);
    if (key.ring) paint_focus_ring(list, outer.Min, outer.Max, radius);
    log_widget(true, label, label_bb.Min, label_bb.Max, true);
    return clicked;
}

}  // namespace

// 10-point sides, 5-point top and bottom, corners of radius 6.
bool tool_btn(std::string_view label, Color text_color, Color fill, Color border) {
    return framed_label_btn(label, text_color, fill, border, Margin{10, 10, 5, 5}, 6);
}

// 12-point sides, 4-point top and bottom, corners of radius 12, half of a 24-point-tall box, which
// makes a pill.
bool pill_btn(std::string_view label, Color text_color, Color fill, Color border) {
    return framed_label_btn(label, text_color, fill, border, Margin{12, 12, 4, 4}, 12);
}

Response icon_btn(std::string_view glyph, Color color, Color hover_color, Color hover_fill,
                  std::string_view tooltip) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(22, 22));
    // The ID comes from the glyph, so icon buttons with the same glyph in one window share one ID.
    const ImGuiID id = window->GetID(glyph.data(), glyph.data() + glyph.size());
    ImGui::ItemSize(bb.GetSize(), -1.0f);
    Response r{false, false, false, false, bb.Min, bb.Max};
    const KeyFocus key = focusable(id, bb);
    r.focused = key.focused;
    if (!ImGui::ItemAdd(bb, id)) return r;
    bool held = false;
    // ButtonBehavior writes the hover straight into the response.
    r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &held) || key.pressed;
    ImDrawList* list = window->DrawList;
    const ImVec2 gs = text_size(glyph, 13);
    const ImVec2 gpos = bb.Min + (bb.GetSize() - gs) * 0.5f;
    if (r.hovered) {
        hand_cursor();
        paint_fill(list, bb.Min, bb.Max, im(hover_fill), 4);
        paint_text(list, gpos, glyph, 13, hover_color);
        // A tooltip shows only while the button is hovered and only if its text is not empty.
        if (!tooltip.empty()) {
            salvane::tooltip(tooltip);
        }
    } else {
        paint_text(list, gpos, glyph, 13, color);
    }
    if (key.ring) paint_focus_ring(list, bb.Min, bb.Max, 4);
    log_widget(true, glyph, bb.Min, bb.Max, true);
    return r;
}

// The disc (24), a gap and the label; steps 0 and 1 add a gap and a 20-point connector. With a
// spacing of 8 and a label 50 wide, that is 82, or 110 for index 0.
float step_dot_width(int index, std::string_view label) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float w = 24 + spacing + text_size(label, 12).x;
    if (index < 2) w += spacing + 20;
    return w;
}

void step_dot(int index, std::string_view label, int current) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 pos = window->DC.CursorPos;
    const float w = step_dot_width(index, label);
    const ImRect bb(pos, pos + ImVec2(w, 24));
    ImGui::ItemSize(bb.GetSize(), -1.0f);
    // ID 0: the step takes space and can be clipped, but it does not react to input.
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImDrawList* list = window->DrawList;

    // Steps before `current` are done, the step equal to it is active, and later ones are
    // upcoming.
    const bool done = index < current;
    const bool active = index == current;
    const ImVec2 centre = pos + ImVec2(12, 12);
    const Color disc = done ? tinted(ACCENT, 38) : active ? ACCENT : SUBTLE;
    list->AddCircleFilled(centre, 12, im(disc), 32);
    // A done step shows a check mark; every other step shows its number counted from 1.
    const std::string mark = done ? "\u2713" : std::to_string(index + 1);
    const Color mark_color = done ? ACCENT : active ? SURFACE : MUTED;
    const ImVec2 ms = text_size(mark, 11, Family::Strong);
    paint_text(list, centre - ms * 0.5f, mark, 11, mark_color, Family::Strong);

    const ImVec2 ls = text_size(label, 12);
    // The label sits one gap after the disc and is centred vertically in the 24-point row.
    const ImVec2 label_pos(pos.x + 24 + spacing, pos.y + (24 - ls.y) * 0.5f);
    paint_text(list, label_pos, label, 12, active ? INK : MUTED);
    log_widget(false, label, label_pos, label_pos + ls, true);
    if (index < 2) {
        const float x0 = label_pos.x + ls.x + spacing;
        // The connector runs at the disc's centre height, one gap after the label.
        paint_rule(list, x0, x0 + 20, pos.y + 12, im(LINE));
    }
}

}  // namespace salvane
