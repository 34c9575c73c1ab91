// The widget kit and the shared layout pieces, drawn with the toolkit's
// low-level item API (ItemSize / ItemAdd / ButtonBehavior) and the window's
// draw list, so that every size, colour and state is exactly the kit's own.
// Every text is measured and drawn in its display form (display_text): the
// callers, and the widget log, deal in the logical text.
//
// Sections: text helpers · texts and gaps · kit widgets · the pixel grid ·
// frames and regions.
#include "kit/widgets.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display_text.hpp"
#include "kit/focus.hpp"
#include "kit/widget_log.hpp"

namespace salvane {

// ---- text helpers ------------------------------------------------------------

std::string fmt_int(std::uint32_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u00A0";
        out += digits[i];
    }
    return out;
}

void log_widget(bool button, std::string_view label, ImVec2 min, ImVec2 max, bool enabled) {
    if (WidgetLog* log = widget_log()) {
        log->frame.push_back(LoggedWidget{
            button ? LoggedWidget::Kind::Button : LoggedWidget::Kind::Text, std::string(label),
            std::string(display_text(label)), min, max, enabled});
    }
}

namespace {

// Size in points of a face as drawn (the atlas holds it at pixels-per-point).
float drawn_size(const ImFont* f) { return f->FontSize * ImGui::GetIO().FontGlobalScale; }

ImVec2 measure(ImFont* f, std::string_view s, float wrap_width = -1.0f) {
    return f->CalcTextSizeA(drawn_size(f), FLT_MAX, wrap_width, s.data(), s.data() + s.size());
}

void hand_cursor() { ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); }

}  // namespace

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
    if (width <= 0) return TextSize{smallest, 1};
    const float fitted = std::floor(2 * smallest * (max_width - 0.01f) / width) / 2;
    if (fitted < 1) return TextSize{smallest, max_width / width};
    if (has_size(family, fitted)) return TextSize{fitted, 1};
    want_size(family, fitted);
    return TextSize{smallest, fitted / smallest};
}

ImRect paint_text_right(ImDrawList* list, float right, float centre_y, std::string_view s,
                        TextSize size, Color color, Family family) {
    ImFont* f = font(family, size.points);
    s = display_text(s);
    const ImVec2 extent = measure(f, s) * size.scale;
    const ImVec2 pos(right - extent.x, std::round(centre_y - extent.y / 2));
    list->AddText(f, drawn_size(f) * size.scale, pos, im(color), s.data(), s.data() + s.size());
    return ImRect(pos, pos + extent);
}

Response text(std::string_view s, float points, Color color, Family family, bool wrap) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImFont* f = font(family, points);
    const ImVec2 pos = window->DC.CursorPos;
    const float wrap_width = wrap ? std::max(window->WorkRect.Max.x - pos.x, 1.0f) : -1.0f;
    const std::string_view shown = display_text(s);
    const ImVec2 size = measure(f, shown, wrap_width);
    const ImRect bb(pos, pos + size);
    ImGui::ItemSize(size, -1.0f);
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
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y,
                                         window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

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
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kTooltipPadding);
    ImGui::BeginTooltip();
    ImGui::PopStyleVar();
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::EndTooltip();
}

namespace {

// A field's text as it is edited: the toolkit's own copy, one code point a
// character, laid out as drawn.
struct EditedText {
    EditLine line;
    CaretPlaces places;
};

EditedText edited_text(const ImGuiInputTextState& state, ImFont* f) {
    std::u32string logical(state.TextW.Data, state.TextW.Data + state.CurLenW);
    EditLine line = edit_line(logical);
    std::vector<float> widths;
    widths.reserve(line.pieces.size());
    for (const EditLine::Piece& piece : line.pieces) {
        widths.push_back(measure(f, std::string_view(line.shown).substr(
                                        piece.begin, piece.end - piece.begin)).x);
    }
    CaretPlaces places(line, widths);
    return EditedText{std::move(line), std::move(places)};
}

// Keys pressed this frame that the toolkit's field must not see, for they
// were acted on here; given back once the field is drawn.
class HiddenKeys {
public:
    void hide(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        const int index = io.KeyMap[key];
        if (index < 0) return;
        held_.emplace_back(index, io.KeysDownDuration[index]);
        io.KeysDownDuration[index] = -1.0f;
    }
    ~HiddenKeys() {
        for (const auto& [index, duration] : held_) ImGui::GetIO().KeysDownDuration[index] = duration;
    }

private:
    std::vector<std::pair<int, float>> held_;
};

bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetIO().KeyMap[key], true); }

// Before the toolkit's field reads this frame's keys: the arrows move the
// caret to the place drawn beside it, and Backspace and Delete take a whole
// cluster, the letter as it is seen with its marks.
void steer(ImGuiInputTextState& state, ImFont* f, HiddenKeys& hidden) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl || io.KeyAlt || io.KeySuper) return;
    const bool left = pressed(ImGuiKey_LeftArrow), right = pressed(ImGuiKey_RightArrow);
    const bool back = pressed(ImGuiKey_Backspace), forth = pressed(ImGuiKey_Delete);
    if (!left && !right && !back && !forth) return;
    const EditedText text = edited_text(state, f);
    const EditLine& line = text.line;
    ImStb::STB_TexteditState& stb = state.Stb;
    const auto place_of = [&](int at) { return line.place_before(static_cast<std::size_t>(at)); };
    const auto at_place = [&](std::size_t place) { return static_cast<int>(line.bounds[place]); };
    const bool selected = stb.select_start != stb.select_end;
    if (left || right) {
        std::size_t target = 0;
        if (selected && !io.KeyShift) {
            // the selection gives way to its edge on the arrow's side
            const std::size_t a = place_of(stb.select_start), b = place_of(stb.select_end);
            const bool a_first = text.places.x(a) < text.places.x(b);
            target = left == a_first ? a : b;
        } else {
            const std::size_t from = place_of(stb.cursor);
            target = left ? text.places.left_of(from) : text.places.right_of(from);
        }
        if (io.KeyShift) {
            if (!selected) stb.select_start = stb.cursor;
            stb.cursor = stb.select_end = at_place(target);
        } else {
            stb.cursor = stb.select_start = stb.select_end = at_place(target);
        }
        state.CursorAnimReset();
        state.CursorFollow = true;
        hidden.hide(left ? ImGuiKey_LeftArrow : ImGuiKey_RightArrow);
    } else if (!selected) {
        const std::size_t at = place_of(stb.cursor);
        if (back && at > 0) {
            stb.select_start = at_place(at - 1);
            stb.cursor = stb.select_end = at_place(at);
        } else if (forth && at < line.clusters()) {
            stb.select_start = at_place(at + 1);
            stb.cursor = stb.select_end = at_place(at);
        }
    }
}

// The caret and the selection on whole clusters, after the toolkit's field
// moved them: on the far side of a cluster they fell inside.
void snap(ImGuiInputTextState& state, const EditLine& line) {
    ImStb::STB_TexteditState& stb = state.Stb;
    const auto up = [&](int at) {
        return static_cast<int>(line.bounds[line.place_after(static_cast<std::size_t>(at))]);
    };
    const auto down = [&](int at) {
        return static_cast<int>(line.bounds[line.place_before(static_cast<std::size_t>(at))]);
    };
    const bool backward = stb.select_end < stb.select_start;
    const bool at_low_end = stb.cursor == std::min(stb.select_start, stb.select_end) &&
                            stb.select_start != stb.select_end;
    stb.cursor = at_low_end ? down(stb.cursor) : up(stb.cursor);
    if (backward) {
        stb.select_start = up(stb.select_start);
        stb.select_end = down(stb.select_end);
    } else {
        stb.select_start = down(stb.select_start);
        stb.select_end = up(stb.select_end);
    }
}

// Where a click or a drag on the field leaves the caret: at the place drawn
// nearest to the pointer, not where the toolkit's logical layout put it; at
// the text's end when the pointer is past the line's right end.
void follow_pointer(ImGuiInputTextState& state, const EditedText& text, float origin_x) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseDoubleClicked[0]) return;  // the toolkit selected the word
    const bool click = io.MouseClicked[0] && ImGui::IsItemHovered();
    const bool drag = !io.MouseClicked[0] && io.MouseDown[0] && !state.SelectedAllMouseLock &&
                      (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f);
    if (!click && !drag) return;
    // past the line's right end, the field's empty part: the text goes on
    const std::size_t end = text.line.clusters();
    const float x = io.MousePos.x - origin_x;
    const float right = std::max(text.places.x(0), text.places.x(end));
    const int at = static_cast<int>(text.line.bounds[x > right ? end : text.places.at(x)]);
    ImStb::STB_TexteditState& stb = state.Stb;
    if (click) stb.select_start = at;
    stb.cursor = stb.select_end = at;
}

}  // namespace

bool text_field(const char* id, std::string& stored, float points, Color color) {
    // The toolkit edits a C string, which ends at the first NUL: a text that
    // holds one is edited with each NUL shown as a visible mark, turned back
    // into a NUL when stored, so that nothing after it is lost.
    const bool has_nul = stored.find('\0') != std::string::npos;
    std::string shown_form;
    if (has_nul) shown_form = with_nul_shown(stored);
    std::string& buffer = has_nul ? shown_form : stored;

    // The toolkit's field keeps the text, the caret, the selection and the
    // keys; its text is drawn here, in display form, at rest as while edited,
    // with the caret and the selection where that form puts them.
    ImGuiContext& g = *GImGui;
    const ImGuiID field = ImGui::GetID(id);
    ImFont* f = font(Family::Proportional, points);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID scroll_key = ImHashStr("scroll", 0, field);
    const bool editing = g.ActiveId == field && ImGui::GetInputTextState(field) != nullptr;
    const bool shown_apart = !editing && display_text(buffer) != buffer;
    const bool drawn_here = editing || shown_apart;
    const ImU32 selection_color = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    // The field's frame, in the theme's colours, is painted on whole pixels
    // under what the toolkit draws of the field, which draws none.
    const ImU32 frame_fill = ImGui::GetColorU32(ImGuiCol_FrameBg);
    const ImU32 frame_border = ImGui::GetColorU32(ImGuiCol_Border);
    const float rounding = ImGui::GetStyle().FrameRounding;
    const float border_size = ImGui::GetStyle().FrameBorderSize;
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawListSplitter under;
    under.Split(list, 2);
    under.SetCurrentChannel(list, 1);
    bool changed = false;
    {
        HiddenKeys hidden;
        if (editing) steer(*ImGui::GetInputTextState(field), f, hidden);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
        if (drawn_here) {
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
            ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(0, 0, 0, 0));
        }
        changed = ImGui::InputText(id, &buffer);
        if (drawn_here) ImGui::PopStyleColor(2);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }
    if (has_nul && changed) stored = with_nul_stored(buffer);

    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    under.SetCurrentChannel(list, 0);
    if (ImGui::IsItemVisible()) {
        paint_fill(list, min, max, frame_fill, rounding);
        paint_border(list, min, max, frame_border, rounding, border_size);
    }
    under.Merge(list);
    ImGuiInputTextState* state =
        g.ActiveId == field ? ImGui::GetInputTextState(field) : nullptr;
    if (state == nullptr) {
        if (drawn_here) {
            // where the toolkit puts the text of a field it is not editing
            list->PushClipRect(min + ImVec2(pad.x, 0), max - ImVec2(pad.x, 0), true);
            paint_text(list, min + pad, buffer, points, color);
            list->PopClipRect();
            log_widget(false, buffer, min + pad, min + pad + text_size(buffer, points), true);
        }
        return changed;
    }

    float scroll = editing ? storage->GetFloat(scroll_key, 0) : 0;
    {
        const EditedText text = edited_text(*state, f);
        follow_pointer(*state, text, min.x + pad.x - scroll);
        snap(*state, text.line);
    }
    const EditedText text = edited_text(*state, f);
    const CaretPlaces& places = text.places;
    const ImStb::STB_TexteditState& stb = state->Stb;
    const auto place_of = [&](int at) {
        return text.line.place_before(static_cast<std::size_t>(at));
    };
    // the caret kept in sight, the line moved a quarter of the field at a time
    const float visible = max.x - min.x - 2 * pad.x;
    const float caret = places.x(place_of(stb.cursor));
    const float line_width = places.x(0) > places.x(text.line.clusters())
                                 ? places.x(0)
                                 : places.x(text.line.clusters());
    if (caret < scroll) {
        scroll = std::floor(std::max(0.0f, caret - visible / 4));
    } else if (caret > scroll + visible) {
        scroll = std::floor(caret - visible + visible / 4);
    }
    scroll = std::max(0.0f, std::min(scroll, std::ceil(std::max(line_width, caret) - visible)));
    scroll = std::max(0.0f, scroll);
    storage->SetFloat(scroll_key, scroll);
    if (!drawn_here) return changed;  // the toolkit drew this frame: it took the focus just now

    const ImVec2 origin(min.x + pad.x - scroll, min.y + pad.y);
    const float size = drawn_size(f);
    list->PushClipRect(ImVec2(min.x + pad.x - 1, min.y), ImVec2(max.x - pad.x + 1, max.y), true);
    for (const auto& [from, to] : places.spans(place_of(stb.select_start), place_of(stb.select_end))) {
        list->AddRectFilled(ImVec2(origin.x + from, origin.y - 1),
                            ImVec2(origin.x + to, origin.y + size + 2), selection_color);
    }
    const std::string& shown = text.line.shown;
    list->AddText(f, size, origin, im(color), shown.data(), shown.data() + shown.size());
    const bool blink_on = !g.IO.ConfigInputTextCursorBlink || state->CursorAnim <= 0.0f ||
                          std::fmod(state->CursorAnim, 1.20f) <= 0.80f;
    if (blink_on) {
        // the toolkit's own caret: one pixel wide, a little inside the line's height
        const float x = origin.x + caret;
        list->AddLine(ImVec2(x, origin.y + 0.5f), ImVec2(x, origin.y + size - 1.5f),
                      im(color));
    }
    list->PopClipRect();
    if (shown != buffer) log_widget(false, buffer, origin, origin + ImVec2(line_width, size), true);
    return changed;
}

void end_band(ImVec2 top_left, ImVec2 size) {
    ImGui::SetCursorScreenPos(top_left);
    ImGui::ItemSize(size, -1.0f);
}

namespace {

// The line after one of `height` started at `top`, as ItemSize computes it.
float next_top(float top, float height, float spacing) { return IM_FLOOR(top + height + spacing); }

}  // namespace

BandTops::BandTops(float y0, float height, float spacing, std::size_t count)
    : y0_(y0), height_(height), count_(count) {
    if (count == 0) return;
    const float y1 = next_top(y0, height, spacing);
    // From an integral top y the next is trunc(y + d): y + floor(d) while the
    // sum is not negative, y + ceil(d) while it is. The float sums computed on
    // the way are each within half a unit in the last place of the largest
    // magnitude met, so they truncate alike when d is no closer than one such
    // unit to an integer, or when every sum is exact.
    const double d = static_cast<double>(height) + static_cast<double>(spacing);
    step_below_ = std::ceil(d);
    step_above_ = std::floor(d);
    y1_ = y1;
    if (d >= 1 && std::isfinite(d) && std::abs(y1_) < 1e7) {
        rising_ = y1_ + d >= 0 ? 0 : std::ceil((-d - y1_) / step_below_);
        while (rising_ > 0 && y1_ + (rising_ - 1) * step_below_ + d >= 0) --rising_;
        while (y1_ + rising_ * step_below_ + d < 0) ++rising_;
        const double last = top(count);
        // were the closed form off, each step would be off by one at most
        const double magnitude =
            std::max(std::abs(y1_), std::abs(last)) + static_cast<double>(count) + std::abs(d) + 2;
        if (magnitude < 1e7) {
            const double ulp = std::ldexp(1.0, std::ilogb(magnitude) - 23);
            const double f = d - step_above_;
            const bool exact = std::fmod(static_cast<double>(height), ulp) == 0 &&
                               std::fmod(static_cast<double>(spacing), ulp) == 0;
            if ((f == 0 && exact) || (f > ulp && 1 - f > ulp)) return;
        }
    }
    walked_.reserve(count + 1);
    walked_.push_back(y0);
    float y = y1;
    for (std::size_t i = 1; i <= count; ++i) {
        walked_.push_back(y);
        y = next_top(y, height, spacing);
    }
}

float BandTops::top(std::size_t i) const {
    if (i == 0) return y0_;
    if (!walked_.empty()) return walked_[i];
    const double steps = static_cast<double>(i - 1);
    const double below = std::min(steps, rising_);
    return static_cast<float>(y1_ + below * step_below_ + (steps - below) * step_above_);
}

std::pair<std::size_t, std::size_t> BandTops::meeting(float lo, float hi) const {
    // the first band for which `past` holds; tops never decrease
    const auto first_where = [this](auto past) {
        std::size_t a = 0, b = count_;
        while (a < b) {
            const std::size_t m = a + (b - a) / 2;
            if (past(top(m))) {
                b = m;
            } else {
                a = m + 1;
            }
        }
        return a;
    };
    const std::size_t first = first_where([&](float t) { return t + height_ > lo; });
    const std::size_t last = first_where([&](float t) { return t >= hi; });
    return {first, std::max(first, last)};
}

void flow(const std::vector<FlowItem>& items, bool wrap) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    const float left = window->DC.CursorPos.x;
    const float right = window->WorkRect.Max.x;
    float top = window->DC.CursorPos.y;
    std::size_t first = 0;
    while (first < items.size()) {
        // one line: as many items as fit (at least one)
        std::size_t last = first + 1;
        float width = items[first].size.x;
        float height = items[first].size.y;
        while (last < items.size() &&
               (!wrap || left + width + spacing.x + items[last].size.x <= right)) {
            width += spacing.x + items[last].size.x;
            height = std::max(height, items[last].size.y);
            ++last;
        }
        float x = left;
        for (std::size_t i = first; i < last; ++i) {
            ImGui::SetCursorScreenPos(ImVec2(x, top + std::round((height - items[i].size.y) / 2)));
            items[i].draw();
            x += items[i].size.x + spacing.x;
        }
        end_band(ImVec2(left, top), ImVec2(width, height));
        top = window->DC.CursorPos.y;
        first = last;
    }
}

// ---- kit widgets -------------------------------------------------------------

void hint_txt(std::string_view s) { text(s, 12, MUTED, Family::Proportional, true); }

void field_label(std::string_view caption, bool required) {
    text(caption, 13, INK_SOFT);
    if (required) {
        ImGui::SameLine();
        text("*", 13, DANGER);
    }
}

void paint_field_hover_border(ImDrawList* list, ImVec2 min, ImVec2 max) {
    // where the toolkit drew the field's own border, which it keeps at rest
    paint_border(list, min, max, im(kFieldHoverBorder), ImGui::GetStyle().FrameRounding);
}

Response input_ui(std::string& buffer, std::string_view hint, float width) {
    ImGui::PushID(&buffer);
    ImGui::PushFont(font(Family::Proportional, 14));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, im(SURFACE));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, im(SURFACE));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, im(SURFACE));
    ImGui::PushStyleColor(ImGuiCol_Border, im(LINE));
    ImGui::PushStyleColor(ImGuiCol_Text, im(INK));
    ImGui::SetNextItemWidth(width);
    Response r;
    r.changed = text_field("##field", buffer, 14, INK);
    r.focused = ImGui::IsItemActive();
    r.hovered = ImGui::IsItemHovered();
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();
    const KeyFocus key = focusable(ImGui::GetItemID(), ImRect(r.min, r.max), FocusKind::TextField);
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    ImGui::PopFont();
    ImGui::PopID();

    ImDrawList* list = ImGui::GetWindowDrawList();
    if (buffer.empty() && !hint.empty()) {
        const ImVec2 hs = text_size(hint, 13);
        const ImVec2 pos(r.min.x + 10, r.min.y + (r.max.y - r.min.y - hs.y) * 0.5f);
        list->PushClipRect(r.min, r.max, true);
        paint_text(list, pos, hint, 13, tinted(MUTED, 180));
        list->PopClipRect();
    }
    if (r.hovered && !r.focused) paint_field_hover_border(list, r.min, r.max);
    if (r.focused || key.ring) {
        // 3 points wide, centred on the rectangle grown by 2 points
        paint_border(list, r.min - ImVec2(3.5f, 3.5f), r.max + ImVec2(3.5f, 3.5f),
                     im(tinted(ACCENT, 38)), 9, 3);
        paint_border(list, r.min, r.max, im(ACCENT), 8);
    }
    log_widget(true, hint, r.min, r.max, true);
    return r;
}

Response react_btn(float min_width, float min_height, float label_points, std::string_view label,
                   bool secondary, bool enabled) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 ls = text_size(label, label_points, Family::Strong);
    const float w = std::isnan(min_width) ? ls.x + 32 : std::max(min_width, ls.x + 32);
    const float h = std::max(min_height, 34.0f);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(w, h));
    const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
    ImGui::ItemSize(bb.GetSize(), -1.0f);
    Response r{false, false, false, false, bb.Min, bb.Max};
    const KeyFocus key = enabled ? focusable(id, bb) : KeyFocus{};
    r.focused = key.focused;
    if (!ImGui::ItemAdd(bb, id)) return r;
    bool hovered = false;
    if (enabled) {
        bool held = false;
        r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held) || key.pressed;
    } else {
        hovered = ImGui::IsMouseHoveringRect(bb.Min, bb.Max) && ImGui::IsWindowHovered();
    }
    r.hovered = hovered;
    const bool h_on = hovered && enabled;
    // Each colour at its own opacity, then the whole button at a: the
    // opacities multiply once, on the opaque palette colour.
    const std::uint8_t a = enabled ? 255 : 102;
    const auto at = [a](Color c, unsigned opacity = 255) {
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
    paint_text(list, bb.Min + (bb.GetSize() - ls) * 0.5f, label, label_points, label_color,
               Family::Strong);
    if (h_on) hand_cursor();
    if (key.ring) paint_focus_ring(list, bb.Min, bb.Max, 8);
    log_widget(true, label, bb.Min, bb.Max, enabled);
    return r;
}

namespace {

bool framed_label_btn(std::string_view label, Color text_color, Color fill, Color border,
                      Margin m, float radius) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 ls = text_size(label, 12);
    const ImVec2 pos = window->DC.CursorPos;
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

bool tool_btn(std::string_view label, Color text_color, Color fill, Color border) {
    return framed_label_btn(label, text_color, fill, border, Margin{10, 10, 5, 5}, 6);
}

bool pill_btn(std::string_view label, Color text_color, Color fill, Color border) {
    return framed_label_btn(label, text_color, fill, border, Margin{12, 12, 4, 4}, 12);
}

Response icon_btn(std::string_view glyph, Color color, Color hover_color, Color hover_fill,
                  std::string_view tooltip) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(22, 22));
    const ImGuiID id = window->GetID(glyph.data(), glyph.data() + glyph.size());
    ImGui::ItemSize(bb.GetSize(), -1.0f);
    Response r{false, false, false, false, bb.Min, bb.Max};
    const KeyFocus key = focusable(id, bb);
    r.focused = key.focused;
    if (!ImGui::ItemAdd(bb, id)) return r;
    bool held = false;
    r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &held) || key.pressed;
    ImDrawList* list = window->DrawList;
    const ImVec2 gs = text_size(glyph, 13);
    const ImVec2 gpos = bb.Min + (bb.GetSize() - gs) * 0.5f;
    if (r.hovered) {
        hand_cursor();
        paint_fill(list, bb.Min, bb.Max, im(hover_fill), 4);
        paint_text(list, gpos, glyph, 13, hover_color);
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
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImDrawList* list = window->DrawList;

    const bool done = index < current;
    const bool active = index == current;
    const ImVec2 centre = pos + ImVec2(12, 12);
    const Color disc = done ? tinted(ACCENT, 38) : active ? ACCENT : SUBTLE;
    list->AddCircleFilled(centre, 12, im(disc), 32);
    const std::string mark = done ? "\u2713" : std::to_string(index + 1);
    const Color mark_color = done ? ACCENT : active ? SURFACE : MUTED;
    const ImVec2 ms = text_size(mark, 11, Family::Strong);
    paint_text(list, centre - ms * 0.5f, mark, 11, mark_color, Family::Strong);

    const ImVec2 ls = text_size(label, 12);
    const ImVec2 label_pos(pos.x + 24 + spacing, pos.y + (24 - ls.y) * 0.5f);
    paint_text(list, label_pos, label, 12, active ? INK : MUTED);
    log_widget(false, label, label_pos, label_pos + ls, true);
    if (index < 2) {
        const float x0 = label_pos.x + ls.x + spacing;
        paint_rule(list, x0, x0 + 20, pos.y + 12, im(LINE));
    }
}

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

// ---- frames and regions ------------------------------------------------------

void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float radius, const Shadow& shadow,
                  bool opaque_fill_follows) {
    // Layers grow by equal steps up to half the blur; where k of them overlap
    // the shade is k times one layer's, so it fades linearly to nothing.
    constexpr int kLayers = 5;
    const std::uint8_t layer_alpha =
        static_cast<std::uint8_t>(std::max(1, (shadow.color.a + kLayers / 2) / kLayers));
    const Color layer = tinted(Color{shadow.color.r, shadow.color.g, shadow.color.b, 255},
                               layer_alpha);
    const auto layers = [&] {
        for (int i = 0; i < kLayers; ++i) {
            const float grow = shadow.blur * 0.5f * static_cast<float>(i + 1) / kLayers;
            list->AddRectFilled(min + shadow.offset - ImVec2(grow, grow),
                                max + shadow.offset + ImVec2(grow, grow), im(layer), radius + grow);
        }
    };

    // Under the opaque fill that follows, the layers are never seen: there
    // they are left out, drawing them through clipping bands that meet edge
    // to edge around the fill's inside — two points in along the straight
    // edges, radius and two points in at the rounded corners. Clipping keeps
    // or drops whole pixels, so this is done only when every band edge falls
    // between pixels: bands on whole points, a clip rectangle in force on
    // whole points, a whole scale from points to pixels. Everywhere else
    // every pixel gets the same layers as without bands.
    constexpr float kEdge = 2;
    const ImRect edge(std::ceil(min.x + kEdge), std::ceil(min.y + kEdge), std::floor(max.x - kEdge),
                      std::floor(max.y - kEdge));
    const ImRect corner(std::ceil(min.x + radius + kEdge), std::ceil(min.y + radius + kEdge),
                        std::floor(max.x - radius - kEdge), std::floor(max.y - radius - kEdge));
    const ImVec2 clip_min = list->GetClipRectMin(), clip_max = list->GetClipRectMax();
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    const auto whole = [](float v) { return v == std::floor(v); };
    if (!opaque_fill_follows || corner.Min.x >= corner.Max.x || corner.Min.y >= corner.Max.y ||
        !whole(scale.x) || !whole(scale.y) || !whole(clip_min.x) || !whole(clip_min.y) ||
        !whole(clip_max.x) || !whole(clip_max.y)) {
        layers();
        return;
    }
    // the layers' reach, their anti-aliased fringe included
    const float reach = shadow.blur * 0.5f + 2;
    const ImVec2 lo(std::floor(std::min(min.x, min.x + shadow.offset.x) - reach),
                    std::floor(std::min(min.y, min.y + shadow.offset.y) - reach));
    const ImVec2 hi(std::ceil(std::max(max.x, max.x + shadow.offset.x) + reach),
                    std::ceil(std::max(max.y, max.y + shadow.offset.y) + reach));
    const ImRect bands[] = {
        ImRect(lo.x, lo.y, hi.x, edge.Min.y),                        // above
        ImRect(lo.x, edge.Max.y, hi.x, hi.y),                        // below
        ImRect(lo.x, edge.Min.y, edge.Min.x, edge.Max.y),            // left
        ImRect(edge.Max.x, edge.Min.y, hi.x, edge.Max.y),            // right
        ImRect(edge.Min.x, edge.Min.y, corner.Min.x, corner.Min.y),  // the four corners
        ImRect(corner.Max.x, edge.Min.y, edge.Max.x, corner.Min.y),
        ImRect(edge.Min.x, corner.Max.y, corner.Min.x, edge.Max.y),
        ImRect(corner.Max.x, corner.Max.y, edge.Max.x, edge.Max.y),
    };
    for (const ImRect& band : bands) {
        list->PushClipRect(band.Min, band.Max, true);
        layers();
        list->PopClipRect();
    }
}

FrameScope::FrameScope(const FrameStyle& style, ImRect* painted)
    : style_(style), painted_(painted) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    list_ = window->DrawList;
    splitter_.Split(list_, 2);
    splitter_.SetCurrentChannel(list_, 1);
    ImGui::BeginGroup();
    origin_ = window->DC.CursorPos;
    const float outer_right =
        std::isnan(style_.width) ? window->WorkRect.Max.x : origin_.x + style_.width;
    saved_work_max_x_ = window->WorkRect.Max.x;
    saved_content_max_x_ = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = outer_right - style_.margin.right;
    window->ContentRegionRect.Max.x = outer_right - style_.margin.right;
    ImGui::SetCursorScreenPos(origin_ + ImVec2(style_.margin.left, style_.margin.top));
    ImGui::BeginGroup();
}

FrameScope::~FrameScope() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    const ImVec2 outer_max(std::isnan(style_.width) ? inner_max.x + style_.margin.right
                                                    : origin_.x + style_.width,
                           inner_max.y + style_.margin.bottom);
    window->WorkRect.Max.x = saved_work_max_x_;
    window->ContentRegionRect.Max.x = saved_content_max_x_;
    window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, outer_max);
    ImGui::EndGroup();

    if (painted_) *painted_ = ImRect(origin_, outer_max);
    splitter_.SetCurrentChannel(list_, 0);
    if (style_.shadow) {
        paint_shadow(list_, origin_, outer_max, style_.radius, *style_.shadow,
                     style_.fill.a == 255);
    }
    if (style_.fill.a > 0) {
        paint_fill(list_, origin_, outer_max, im(style_.fill), style_.radius, style_.corners);
    }
    if (style_.border_width > 0 && style_.border.a > 0) {
        paint_border(list_, origin_, outer_max, im(style_.border), style_.radius,
                     style_.border_width, style_.corners);
    }
    splitter_.Merge(list_);
    splitter_.ClearFreeMemory();
}

RegionScope::RegionScope(float left, float right) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    saved_work_max_x_ = window->WorkRect.Max.x;
    saved_content_max_x_ = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = right;
    window->ContentRegionRect.Max.x = right;
    ImGui::SetCursorScreenPos(ImVec2(left, window->DC.CursorPos.y));
    ImGui::BeginGroup();
}

RegionScope::~RegionScope() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::EndGroup();
    window->WorkRect.Max.x = saved_work_max_x_;
    window->ContentRegionRect.Max.x = saved_content_max_x_;
}

namespace {

// The floating bar of a scroll area: its track along the right edge, and the
// grab in it when the content is taller than the area.
struct ScrollBar {
    ImRect track;
    float avail = 0;
    float contents = 0;
    bool shown() const { return contents > avail && track.GetHeight() > 0; }
};

ScrollBar scroll_bar_of(const ImGuiWindow* window) {
    const ImRect& inner = window->InnerRect;
    return ScrollBar{
        ImRect(inner.Max.x - ScrollArea::kBarWidth, inner.Min.y, inner.Max.x, inner.Max.y),
        inner.GetHeight(), window->ContentSize.y + window->WindowPadding.y * 2};
}

}  // namespace

ScrollArea::ScrollArea(const char* id, ImVec2 size, ImGuiWindowFlags flags) {
    // The toolkit draws a horizontal bar itself, its grab 3 points inside
    // the bar on either side.
    const bool sideways = (flags & ImGuiWindowFlags_AlwaysHorizontalScrollbar) != 0;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, im(Color{0, 0, 0, 0}));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0u);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize,
                        sideways ? kSidewaysBarHeight : ImGui::GetStyle().ScrollbarSize);
    ImGui::BeginChild(id, size, false,
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar | flags);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    window_ = ImGui::GetCurrentWindow();
    const ScrollBar bar = scroll_bar_of(window_);
    if (bar.shown()) {
        // The toolkit's bar behaviour (drag the grab, click the track) on
        // the 8-point track, painted at the end over the content: here it
        // paints nothing. The toolkit narrows the frame it is given by 3
        // points on every side to get the track.
        ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0u);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, 0u);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, 0u);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, 0u);
        const ImGuiID bar_id = ImGui::GetWindowScrollbarID(window_, ImGuiAxis_Y);
        ImGui::KeepAliveID(bar_id);
        ImS64 scroll = static_cast<ImS64>(window_->Scroll.y);
        ImRect frame = bar.track;
        frame.Expand(3);
        if (ImGui::ScrollbarEx(frame, bar_id, ImGuiAxis_Y, &scroll, static_cast<ImS64>(bar.avail),
                               static_cast<ImS64>(bar.contents), 0)) {
            window_->Scroll.y = static_cast<float>(scroll);
        }
        ImGui::PopStyleColor(4);
    }
    window_->WorkRect.Max.x -= kReserved;
    window_->ContentRegionRect.Max.x -= kReserved;
}

ScrollArea::~ScrollArea() {
    window_->WorkRect.Max.x += kReserved;
    window_->ContentRegionRect.Max.x += kReserved;
    const ScrollBar bar = scroll_bar_of(window_);
    if (bar.shown()) {
        // the grab as the toolkit places it in the track
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiID bar_id = ImGui::GetWindowScrollbarID(window_, ImGuiAxis_Y);
        const float track_h = bar.track.GetHeight();
        const auto avail = static_cast<ImS64>(bar.avail);
        const auto contents = static_cast<ImS64>(bar.contents);
        const float grab_h =
            ImClamp(track_h * (static_cast<float>(avail) /
                               static_cast<float>(std::max({contents, avail, ImS64{1}}))),
                    ImGui::GetStyle().GrabMinSize, track_h);
        const ImS64 scroll_max = std::max(ImS64{1}, contents - avail);
        const float ratio = ImSaturate(static_cast<float>(static_cast<ImS64>(window_->Scroll.y)) /
                                       static_cast<float>(scroll_max));
        const float top = bar.track.Min.y + ratio * (track_h - grab_h);
        const ImGuiCol colour = g.ActiveId == bar_id    ? ImGuiCol_ScrollbarGrabActive
                                : g.HoveredId == bar_id ? ImGuiCol_ScrollbarGrabHovered
                                                        : ImGuiCol_ScrollbarGrab;
        // within the area's clipping, which is also that of what holds it
        window_->DrawList->AddRectFilled(
            ImVec2(bar.track.Min.x, top), ImVec2(bar.track.Max.x, top + grab_h),
            ImGui::GetColorU32(colour), ImGui::GetStyle().ScrollbarRounding);
    }
    ImGui::EndChild();
}

float available_width() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    return std::max(window->WorkRect.Max.x - window->DC.CursorPos.x, 0.0f);
}

}  // namespace salvane
