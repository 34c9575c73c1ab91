// A boxed list of findings: title, optional hint, and a scroll area of at most
// 224 points with one row per finding — the marked message (a click asks to
// find the employee), the employee's label and "✎ Modifier" (asks to edit).
// Also the row labels the lists show.
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "dbf.hpp"
#include "kit/focus.hpp"
#include "kit/layout.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/texts.hpp"
#include "kit/widgets.hpp"
#include "screens/screens.hpp"

namespace salvane {

namespace {

constexpr float kListMaxHeight = 224;
constexpr const char* kModify = "\u270E Modifier";
constexpr Margin kBadgeMargin{6, 6, 2, 2};
constexpr Margin kToolMargin{10, 10, 5, 5};  // tool_btn's frame
// What a message keeps before the employee's label is cut to make room.
constexpr float kMessageKept = 160;

std::string marked(const Issue& issue) {
    return std::string(issue.severity == Severity::Error ? "\u2715" : "\u26A0") + "  " +
           issue.message;
}

struct RowLayout {
    std::optional<std::string_view> label;
    ImVec2 message;  // size of the whole message
    ImVec2 badge;    // outer size, zero when there is no label
    ImVec2 tool;     // outer size, zero when the finding has no row
    float height = 0;
};

RowLayout layout_of(const Issue& issue, const std::string& message,
                    const std::function<std::optional<std::string_view>(const Issue&)>& label_of) {
    RowLayout r;
    r.label = label_of ? label_of(issue) : std::nullopt;
    r.message = text_size(message, 12);
    if (r.label) {
        const ImVec2 t = text_size(*r.label, 10, Family::Monospace);
        r.badge = ImVec2(t.x + kBadgeMargin.left + kBadgeMargin.right,
                         t.y + kBadgeMargin.top + kBadgeMargin.bottom);
    }
    if (issue.row) {
        const ImVec2 t = text_size(kModify, 12);
        r.tool = ImVec2(t.x + kToolMargin.left + kToolMargin.right,
                        t.y + kToolMargin.top + kToolMargin.bottom);
    }
    r.height = std::max({r.message.y, r.badge.y, r.tool.y});
    return r;
}

}  // namespace

std::vector<std::string> row_labels(const std::optional<ScanResult>& scan) {
    std::vector<std::string> labels;
    if (!scan) return labels;
    labels.reserve(scan->employees.size());
    for (const EmployeeScan& e : scan->employees) {
        const std::string both = e.last_name + " " + e.first_name;
        const std::string_view name = trim_ws(both);
        labels.push_back(name.empty() ? e.matricule : std::string(name) + " \u00B7 " + e.matricule);
    }
    return labels;
}

std::optional<std::string_view> label_for(const std::vector<std::string>& labels,
                                          const Issue& issue) {
    if (issue.row && *issue.row < labels.size()) return labels[*issue.row];
    return std::nullopt;
}

namespace {

// What a memo was measured with: the message and label faces, their sizes, the
// scale they are drawn at, the horizontal item spacing and the atlas's bake
// (a new bake may bring glyphs that a text was measured without).
struct FontKey {
    std::array<const void*, 2> fonts;
    std::array<float, 4> sizes;
    std::uint64_t bake;
    bool operator==(const FontKey&) const = default;
};

FontKey font_key() {
    const ImFont* message = font(Family::Proportional, 12);
    const ImFont* label = font(Family::Monospace, 10);
    return FontKey{{message, label},
                   {message->FontSize, label->FontSize, ImGui::GetIO().FontGlobalScale,
                    ImGui::GetStyle().ItemSpacing.x},
                   atlas_bakes()};
}

// Measures every row of the list: where a run of one height starts, and which
// row reaches furthest right when the box is too narrow for its label and
// button (the message then keeps one point, and the label and "✎ Modifier"
// follow it).
void measure(IssueListMemo& memo, std::span<const Issue> issues,
             const std::function<std::optional<std::string_view>(const Issue&)>& label_of,
             const FontKey& key) {
    memo.issues = issues.data();
    memo.count = issues.size();
    memo.fonts = key.fonts;
    memo.sizes = key.sizes;
    memo.bake = key.bake;
    memo.run_starts.clear();
    memo.widest = 0;
    const float spacing_x = ImGui::GetStyle().ItemSpacing.x;
    float height = 0;
    float widest = -1;
    for (std::size_t i = 0; i < issues.size(); ++i) {
        const RowLayout r = layout_of(issues[i], marked(issues[i]), label_of);
        if (i == 0 || r.height != height) memo.run_starts.push_back(i);
        height = r.height;
        const float reach =
            (r.label ? spacing_x + r.badge.x : 0) + (issues[i].row ? spacing_x + r.tool.x : 0);
        if (reach > widest) {
            widest = reach;
            memo.widest = i;
        }
    }
}

}  // namespace

void issue_list(std::string_view title, std::span<const Issue> issues, Color accent,
                Color background,
                const std::function<std::optional<std::string_view>(const Issue&)>& label_of,
                std::optional<std::string_view> hint,
                const std::function<void(RowAction)>& on_action, IssueListMemo& memo,
                std::uint64_t scan, const std::optional<ListFooter>& footer) {
    FrameStyle box;
    box.fill = background;
    box.border_width = 1;
    box.border = tinted(accent, 77);
    box.radius = 12;
    box.margin = margin_all(16);
    box.width = available_width();
    frame(box, [&] {
        text(title, 14, accent);
        if (hint) text(*hint, 11, tinted(accent, 204));
        // no findings: nothing under the title and the hint, not even an
        // empty scroll area (one of no height would take all the room left)
        if (issues.empty()) return;
        gap(8);

        const float spacing_x = ImGui::GetStyle().ItemSpacing.x;
        const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
        const FontKey key = font_key();
        if (memo.issues != issues.data() || memo.count != issues.size() ||
            FontKey{memo.fonts, memo.sizes, memo.bake} != key) {
            measure(memo, issues, label_of, key);
        }
        const std::vector<std::size_t>& starts = memo.run_starts;
        const auto run_end = [&](std::size_t k) {
            return k + 1 < starts.size() ? starts[k + 1] : issues.size();
        };
        std::vector<float> heights;
        heights.reserve(starts.size());
        for (const std::size_t first : starts) {
            heights.push_back(layout_of(issues[first], marked(issues[first]), label_of).height);
        }

        // Each run of rows is a run of bands of one height, laid out from
        // where the scroll area starts (its scroll is added back below). The
        // box is as tall as the toolkit will find its content, bands cut
        // toward zero as they are, wherever the page has scrolled the box
        // (partly above the window's top, the sums are negative), so that a
        // list that fits never grows a scroll bar.
        const float width = available_width();
        // the child window stands where the cursor is, cut toward zero
        const ImVec2 area_top(IM_FLOOR(ImGui::GetCursorScreenPos().x),
                              IM_FLOOR(ImGui::GetCursorScreenPos().y));
        std::vector<BandTops> laid;
        laid.reserve(starts.size());
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const float y = k == 0 ? area_top.y : laid.back().top(laid.back().count());
            laid.emplace_back(y, heights[k], spacing_y, run_end(k) - starts[k]);
        }
        const float content =
            IM_FLOOR(laid.back().top(laid.back().count()) - spacing_y - area_top.y);
        const std::string id(title);
        // One scroll area per list whatever the scan (the toolkit keeps every
        // area it was given for the program's life), back at its top when the
        // list shows another scan than in its last frame.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID shown_scan = ImGui::GetID((id + "/scan").c_str());
        const bool other_scan = storage->GetInt(shown_scan, -1) != static_cast<int>(scan);
        storage->SetInt(shown_scan, static_cast<int>(scan));
        {  // the scroll area, ended before the footer
            ScrollArea scroll_area(id.c_str(), ImVec2(width, std::min(content, kListMaxHeight)), 0,
                                   other_scan ? std::optional<float>(0.0f) : std::nullopt);
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            ImDrawList* list = window->DrawList;
            const ImVec2 start = window->DC.CursorPos;
            const float left = start.x;
            const float right = window->WorkRect.Max.x;
            const float next_x =
                IM_FLOOR(window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x);

            // The rows laid out are those the box shows, the last (the bottom of
            // the content), the one reaching furthest right, and the one last
            // pressed while its message or button is still active or focused.
            std::vector<BandTops> tops;
            tops.reserve(starts.size());
            if (start.y == area_top.y) {
                tops = std::move(laid);
            } else {
                for (std::size_t k = 0; k < starts.size(); ++k) {
                    const float y = k == 0 ? start.y : tops.back().top(tops.back().count());
                    tops.emplace_back(y, heights[k], spacing_y, run_end(k) - starts[k]);
                }
            }
            std::vector<std::size_t> shown;
            for (std::size_t k = 0; k < starts.size(); ++k) {
                const auto [a, b] = tops[k].meeting(window->ClipRect.Min.y, window->ClipRect.Max.y);
                for (std::size_t j = a; j < b; ++j) shown.push_back(starts[k] + j);
            }
            const ImGuiID pressed_key = window->GetID("pressed row");
            if (!issues.empty()) {
                shown.push_back(issues.size() - 1);
                shown.push_back(memo.widest);
                const int pressed = window->StateStorage.GetInt(pressed_key, -1);
                if (pressed >= 0 && static_cast<std::size_t>(pressed) < issues.size()) {
                    ImGui::PushID(pressed);
                    const ImGuiID ids[] = {window->GetID("message"), window->GetID(kModify)};
                    ImGui::PopID();
                    const ImGuiContext& g = *ImGui::GetCurrentContext();
                    for (const ImGuiID held : ids) {
                        if (held == g.ActiveId || held == g.NavId) {
                            shown.push_back(static_cast<std::size_t>(pressed));
                        }
                    }
                }
            }
            // the row holding the keyboard focus and the two rows on either
            // side, wherever they stand: Tab walks on from row to row; and
            // the first row when Tab is about to enter the list
            const ImGuiID rows_span = window->GetID("rows");
            if (!issues.empty() && focus_side(rows_span) == FocusSide::Before) shown.push_back(0);
            const ImGuiID keyboard_row = window->GetID("keyboard row");
            const int kept_row = window->StateStorage.GetInt(keyboard_row, -1);
            if (kept_row >= 0 && static_cast<std::size_t>(kept_row) < issues.size()) {
                const auto row = static_cast<std::size_t>(kept_row);
                for (std::size_t i = row - std::min<std::size_t>(row, 2);
                     i < issues.size() && i <= row + 2; ++i) {
                    shown.push_back(i);
                }
            }
            int key_seen = -1;
            const FocusSpan span(rows_span);
            std::sort(shown.begin(), shown.end());
            shown.erase(std::unique(shown.begin(), shown.end()), shown.end());

            for (const std::size_t i : shown) {
                const Issue& issue = issues[i];
                const std::string message = marked(issue);
                const RowLayout r = layout_of(issue, message, label_of);
                const std::size_t k =
                    static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), i) -
                                             starts.begin()) -
                    1;
                const float top = tops[k].top(i - starts[k]);
                ImGui::SetCursorScreenPos(ImVec2(i == 0 ? start.x : next_x, top));
                ImGui::PushID(static_cast<int>(i));
                const auto centred = [&](float h) { return top + std::round((r.height - h) / 2); };

                // The button always fits; the badge takes what is left beside the
                // message's first kMessageKept points, its label cut with an
                // ellipsis; the message is cut to what the two leave.
                const float tool_reach = issue.row ? spacing_x + r.tool.x : 0;
                float badge_w = r.badge.x;
                if (r.label) {
                    const float room = right - left - tool_reach - spacing_x - kMessageKept;
                    badge_w = std::clamp(room, kBadgeMargin.left + kBadgeMargin.right, r.badge.x);
                }
                float reserved = tool_reach;
                if (r.label) reserved += spacing_x + badge_w;
                const float msg_max = std::max(right - reserved, left + 1);
                const ImVec2 msg_pos(left, centred(r.message.y));
                const ImRect msg_bb(msg_pos, ImVec2(std::min(msg_pos.x + r.message.x, msg_max),
                                                    msg_pos.y + r.message.y));
                const ImGuiID id_msg = window->GetID("message");
                const FocusMark mark = focus_mark();
                const KeyFocus key = focusable(id_msg, msg_bb);
                bool hovered = false, held = false, clicked = false;
                if (ImGui::ItemAdd(msg_bb, id_msg)) {
                    clicked = ImGui::ButtonBehavior(msg_bb, id_msg, &hovered, &held) || key.pressed;
                }
                if (held) window->StateStorage.SetInt(pressed_key, static_cast<int>(i));
                ellipsis_text(msg_pos, msg_max, message, 12, accent);
                if (hovered) {
                    paint_rule(list, msg_bb.Min.x, msg_bb.Max.x, msg_bb.Max.y - 1,
                               im(tinted(accent, 160)));
                    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                }
                if (key.ring) {  // with room around the text
                    paint_focus_ring(list, msg_bb.Min - ImVec2(3, 1), msg_bb.Max + ImVec2(3, 1), 4);
                }
                if (clicked && issue.row && on_action) {
                    on_action(RowAction{RowAction::Kind::Focus, *issue.row});
                }
                float x = msg_bb.Max.x + spacing_x;

                if (r.label) {
                    const ImVec2 at(x, centred(r.badge.y));
                    paint_fill(list, at, at + ImVec2(badge_w, r.badge.y), im(tinted(INK, 13)), 4);
                    ellipsis_text(at + ImVec2(kBadgeMargin.left, kBadgeMargin.top),
                                  at.x + badge_w - kBadgeMargin.right, *r.label, 10, INK_SOFT,
                                  Family::Monospace);
                    x += badge_w + spacing_x;
                }
                if (issue.row) {
                    ImGui::SetCursorScreenPos(ImVec2(x, centred(r.tool.y)));
                    const bool edit =
                        tool_btn(kModify, INK, tinted(SURFACE, 230), tinted(accent, 77));
                    if (ImGui::IsItemActive()) {
                        window->StateStorage.SetInt(pressed_key, static_cast<int>(i));
                    }
                    if (edit && on_action) on_action(RowAction{RowAction::Kind::Edit, *issue.row});
                }
                if (focus_since(mark)) key_seen = static_cast<int>(i);
                end_band(ImVec2(left, top), ImVec2(right - left, r.height));
                ImGui::PopID();
            }
            window->StateStorage.SetInt(keyboard_row, key_seen);
        }
        if (footer) {
            gap(4);
            if (tool_btn(footer->label, INK, tinted(SURFACE, 230), tinted(accent, 77)) &&
                footer->on_click) {
                footer->on_click();
            }
        }
    });
}

}  // namespace salvane
