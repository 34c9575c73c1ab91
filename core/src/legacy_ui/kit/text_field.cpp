// The text fields, drawn with the toolkit's own single-line field: the line
// being edited is laid out in display form, and the caret, the selection and
// the keys that move them follow what is drawn.
//
// Sections: the line being edited · the field · the framed input.
#include "kit/text_field.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "display_text.hpp"
#include "kit/focus.hpp"
#include "kit/pixel_grid.hpp"

namespace salvane {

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

// ---- the framed input --------------------------------------------------------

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

}  // namespace salvane
