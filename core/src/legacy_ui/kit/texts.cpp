// Texts as the kit draws them: measured and drawn in their display form
// (display_text), the callers and the widget log dealing in the logical text.
//
// Sections: text helpers · texts and gaps · captions.
#include "kit/texts.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "display_text.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/widget_log.hpp"
#include "text.hpp"

namespace salvane {

// ---- text helpers ------------------------------------------------------------

std::string fmt_int(std::uint32_t value) { return grouped_digits(value); }

// Records nothing unless widget_log() gives a log; each entry keeps both the logical label and its
// display form, with the rectangle the caller passes.
void log_widget(bool button, std::string_view label, ImVec2 min, ImVec2 max, bool enabled) {
    if (WidgetLog* log = widget_log()) {
        log->frame.push_back(LoggedWidget{
            button ? LoggedWidget::Kind::Button : LoggedWidget::Kind::Text, std::string(label),
            std::string(display_text(label)), min, max, enabled});
    }
}

// The size every kit text is both measured and drawn at, so measure() and AddText agree.
float drawn_size(const ImFont* f) { return f->FontSize * ImGui::GetIO().FontGlobalScale; }

// FLT_MAX leaves the size uncapped; a wrap_width of zero or less measures one unwrapped line.
ImVec2 measure(ImFont* f, std::string_view s, float wrap_width) {
    return f->CalcTextSizeA(drawn_size(f), FLT_MAX, wrap_width, s.data(), s.data() + s.size());
}

// ---- texts and gaps ----------------------------------------------------------

ImVec2 text_size(std::string_view s, float points, Family family) {
    return measure(font(family, points), display_text(s));
}

void paint_text(ImDrawList* list, ImVec2 pos, std::string_view s, float points, Color color,
                Family family) {
    ImFont* f = font(family, points);
    s = display_text(s);
    list->AddText(f, drawn_size(f), pos, im(color), s.data(), s.data() + s.size());
}

// The first size that fits wins: `points` itself, then each baked size below it in the order
// baked_sizes gives; `smallest` ends as the last one tried.
TextSize fitting_size(std::string_view s, float points, float max_width, Family family) {
    if (text_size(s, points, family).x <= max_width) return TextSize{points, 1};
    float smallest = points;
    for (const float baked : baked_sizes(family)) {
        if (baked >= points) continue;
        if (text_size(s, baked, family).x <= max_width) return TextSize{baked, 1};
        smallest = baked;
    }
    // Smaller than any size the screens draw at: the largest half point at
    // which it fits, baked into the atlas from the next frame on, and until
    // then drawn scaled from the smallest size.
    const float width = text_size(s, smallest, family).x;
    // An empty or zero-width text would divide by zero below.
    if (width <= 0) return TextSize{smallest, 1};
    // Width taken as linear in size, in half points: smallest 10, width 130, max_width 100 gives
    // floor(2*10*99.99/130)/2 = 15/2 = 7.5; the 0.01 keeps an exact fit just inside max_width.
    const float fitted = std::floor(2 * smallest * (max_width - 0.01f) / width) / 2;
    // Under one point: drawn from `smallest` scaled so its width is exactly max_width.
    if (fitted < 1) return TextSize{smallest, max_width / width};
    if (has_size(family, fitted)) return TextSize{fitted, 1};
    want_size(family, fitted);
    // Until the atlas holds 7.5, the example draws the 10-point glyphs at scale 0.75.
    return TextSize{smallest, fitted / smallest};
}

ImRect paint_text_right(ImDrawList* list, float right, float centre_y, std::string_view s,
                        TextSize size, Color color, Family family) {
    ImFont* f = font(family, size.points);
    s = display_text(s);
    const ImVec2 extent = measure(f, s) * size.scale;
    // The text ends at `right` and is centred on centre_y, its top rounded to a whole point.
    const ImVec2 pos(right - extent.x, std::round(centre_y - extent.y / 2));
    list->AddText(f, drawn_size(f) * size.scale, pos, im(color), s.data(), s.data() + s.size());
    return ImRect(pos, pos + extent);
}

Response text(std::string_view s, float points, Color color, Family family, bool wrap) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImFont* f = font(family, points);
    const ImVec2 pos = window->DC.CursorPos;
    // Wraps at the work rectangle's right edge, at least 1 wide; -1 measures unwrapped, and
    // AddText takes 0 for no wrap.
    const float wrap_width = wrap ? std::max(window->WorkRect.Max.x - pos.x, 1.0f) : -1.0f;
    const std::string_view shown = display_text(s);
    const ImVec2 size = measure(f, shown, wrap_width);
    const ImRect bb(pos, pos + size);
    ImGui::ItemSize(size, -1.0f);
    // Only drawn when ItemAdd keeps the item, but logged and answered either way.
    if (ImGui::ItemAdd(bb, 0)) {
        window->DrawList->AddText(f, drawn_size(f), pos, im(color), shown.data(),
                                  shown.data() + shown.size(), wrap_width > 0 ? wrap_width : 0.0f);
    }
    log_widget(false, s, bb.Min, bb.Max, true);
    return Response{ImGui::IsItemHovered(), false, false, false, bb.Min, bb.Max};
}

void gap(float points) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorPos.y += points;
    // Counts the gap in the content extent the way an item ending ItemSpacing.y above the new
    // cursor would, so a gap at the end still grows the window.
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y,
                                         window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

// Logs the text clipped to max_x and returns whether it was cut; a cut text shows its whole
// display form in a tooltip while hovered.
bool ellipsis_text(ImVec2 pos, float max_x, std::string_view s, float points, Color color,
                   Family family) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImFont* f = font(family, points);
    const std::string_view shown = display_text(s);
    const ImVec2 size = measure(f, shown);
    const bool cut = pos.x + size.x > max_x;
    const ImVec2 end(std::min(pos.x + size.x, max_x), pos.y + size.y);
    log_widget(false, s, pos, end, true);
    if (!cut) {
        paint_text(window->DrawList, pos, s, points, color, family);
        return false;
    }
    if (right_to_left(s)) {
        // The line reads from its right end: that end is kept, whole glyphs
        // of it, after an ellipsis at the left.
        const float scale = drawn_size(f) / f->FontSize;
        const char* dots = "\u2026";
        const float dots_width = measure(f, dots).x;
        const char* from = shown.data();
        const char* const last = shown.data() + shown.size();
        float width = size.x;
        // Drops glyphs from the start of the shown text, each advance scaled to the drawn size,
        // until the ellipsis and the rest fit before max_x.
        while (from < last && pos.x + dots_width + width > max_x) {
            unsigned int c = 0;
            from += ImTextCharFromUtf8(&c, from, last);
            width -= f->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
        }
        window->DrawList->AddText(f, drawn_size(f), pos, im(color), dots);
        window->DrawList->AddText(f, drawn_size(f), ImVec2(pos.x + dots_width, pos.y), im(color),
                                  from, last);
    } else {
        ImGui::PushFont(f);
        ImGui::PushStyleColor(ImGuiCol_Text, im(color));
        // Clip and ellipsis both end at max_x; passing the measured size saves measuring the text
        // again.
        ImGui::RenderTextEllipsis(window->DrawList, pos, ImVec2(max_x, end.y), max_x, max_x,
                                  shown.data(), shown.data() + shown.size(), &size);
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(pos, end)) {
        tooltip(std::string_view(shown.data(), shown.size()));
    }
    return true;
}

void tooltip(std::string_view shown) {
    // The padding is read when the tooltip window begins, so it is popped straight after and the
    // tooltip's contents do not inherit it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kTooltipPadding);
    ImGui::BeginTooltip();
    ImGui::PopStyleVar();
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::EndTooltip();
}

// ---- captions ----------------------------------------------------------------

void hint_txt(std::string_view s) { text(s, 12, MUTED, Family::Proportional, true); }

void field_label(std::string_view caption, bool required) {
    text(caption, 13, INK_SOFT);
    if (required) {
        // The asterisk follows the caption on the same line, in the danger colour.
        ImGui::SameLine();
        text("*", 13, DANGER);
    }
}

}  // namespace salvane
