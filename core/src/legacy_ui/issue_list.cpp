// A boxed list of findings: title, optional hint, and a scroll area of at most
// 224 points with one row per finding — the marked message (a click asks to
// find the employee), the employee's label and "✎ Modifier" (asks to edit).
// Also the row labels the lists show.
#include <imgui_internal.h>

#include <algorithm>

#include "dbf.hpp"
#include "screens.hpp"
#include "widgets.hpp"

namespace salvane {

namespace {

// The list's scroll area takes the height of its rows up to this many points; beyond that the rows
// scroll inside it.
constexpr float kListMaxHeight = 224;
constexpr const char* kModify = "\u270E Modifier";
// Left, right, top and bottom padding around the label badge: its outer size is the label's text
// plus 12 points wide and 4 high.
constexpr Margin kBadgeMargin{6, 6, 2, 2};
// layout_of adds these to the text size to predict the button's outer size before it is drawn, so
// they have to match the frame the button really draws.
constexpr Margin kToolMargin{10, 10, 5, 5};  // tool_btn's frame

// Errors get ✕ and every other severity gets ⚠, then two spaces before the message text.
std::string marked(const Issue& issue) {
    return std::string(issue.severity == Severity::Error ? "\u2715" : "\u26A0") + "  " +
           issue.message;
}

// Each row is measured before anything is drawn, so the list's total height is known when the
// scroll area opens and each part can be centred within its row.
struct RowLayout {
    std::optional<std::string_view> label;
    ImVec2 message;  // size of the whole message
    ImVec2 badge;    // outer size, zero when there is no label
    ImVec2 tool;     // outer size, zero when the finding has no row
    float height = 0;
};

// The row is as tall as its tallest part: a 16-point message, a badge of 13 + 4 = 17 and a button
// of 16 + 10 = 26 give a row of 26.
RowLayout layout_of(const Issue& issue, const std::string& message,
                    const std::function<std::optional<std::string_view>(const Issue&)>& label_of) {
    RowLayout r;
    // With no label function there is no badge, and badge stays zero, so it adds nothing to the
    // height.
    r.label = label_of ? label_of(issue) : std::nullopt;
    r.message = text_size(message, 12);
    if (r.label) {
        const ImVec2 t = text_size(*r.label, 10, Family::Monospace);
        r.badge = ImVec2(t.x + kBadgeMargin.left + kBadgeMargin.right,
                         t.y + kBadgeMargin.top + kBadgeMargin.bottom);
    }
    // Only a finding tied to a row can be edited, so only those get the button.
    if (issue.row) {
        const ImVec2 t = text_size(kModify, 12);
        r.tool = ImVec2(t.x + kToolMargin.left + kToolMargin.right,
                        t.y + kToolMargin.top + kToolMargin.bottom);
    }
    r.height = std::max({r.message.y, r.badge.y, r.tool.y});
    return r;
}

}  // namespace

// One label per employee, in scan order, so a finding's row indexes straight into the result; a
// blank name leaves the matricule alone, otherwise the label is "name · matricule".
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
    // A missing row or one past the end of the labels gives no badge rather than an out-of-range
    // read.
    if (issue.row && *issue.row < labels.size()) return labels[*issue.row];
    return std::nullopt;
}

void issue_list(std::string_view title, const std::vector<Issue>& issues, Color accent,
                Color background,
                const std::function<std::optional<std::string_view>(const Issue&)>& label_of,
                std::optional<std::string_view> hint,
                const std::function<void(RowAction)>& on_action) {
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
        gap(8);

        const float spacing_x = ImGui::GetStyle().ItemSpacing.x;
        const float spacing_y = ImGui::GetStyle().ItemSpacing.y;
        std::vector<std::string> messages;
        std::vector<RowLayout> rows;
        messages.reserve(issues.size());
        rows.reserve(issues.size());
        // Rows plus the spacing between them: three rows of 26 with a spacing of 4 come to 86.
        float content = 0;
        for (const Issue& issue : issues) {
            messages.push_back(marked(issue));
            rows.push_back(layout_of(issue, messages.back(), label_of));
            content += rows.back().height + (rows.size() > 1 ? spacing_y : 0);
        }
        const float width = available_width();
        // The title is the scroll area's ID, so two lists in one window need different titles.
        const std::string id(title);
        // A transparent child background lets the box's fill show through.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, im(Color{0, 0, 0, 0}));
        ImGui::BeginChild(id.c_str(), ImVec2(width, std::min(content, kListMaxHeight)), false,
                          ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleColor();
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        ImDrawList* list = window->DrawList;
        const float left = window->DC.CursorPos.x;
        const float right = window->WorkRect.Max.x;
        for (std::size_t i = 0; i < issues.size(); ++i) {
            const Issue& issue = issues[i];
            const RowLayout& r = rows[i];
            const std::string& message = messages[i];
            // Each row's "message" ID is made distinct by its index.
            ImGui::PushID(static_cast<int>(i));
            const float top = window->DC.CursorPos.y;
            // Rounded so that centred parts land on whole pixels.
            const auto centred = [&](float h) { return top + std::round((r.height - h) / 2); };

            // the message, cut to what the badge and the button leave
            float reserved = 0;
            if (r.label) reserved += spacing_x + r.badge.x;
            if (issue.row) reserved += spacing_x + r.tool.x;
            // With right at 500, a badge of 80, a button of 110 and a spacing of 8, the message
            // may reach 294; the floor keeps the box from turning inside out.
            const float msg_max = std::max(right - reserved, left + 1);
            const ImVec2 msg_pos(left, centred(r.message.y));
            const ImRect msg_bb(msg_pos, ImVec2(std::min(msg_pos.x + r.message.x, msg_max),
                                                msg_pos.y + r.message.y));
            const ImGuiID id_msg = window->GetID("message");
            bool hovered = false, held = false, clicked = false;
            // A row clipped out of the scroll area is not added, so it cannot be hovered or
            // clicked.
            if (ImGui::ItemAdd(msg_bb, id_msg)) {
                clicked = ImGui::ButtonBehavior(msg_bb, id_msg, &hovered, &held);
            }
            ellipsis_text(msg_pos, msg_max, message, 12, accent);
            if (hovered) {
                list->AddLine(ImVec2(msg_bb.Min.x, msg_bb.Max.y - 1),
                              ImVec2(msg_bb.Max.x, msg_bb.Max.y - 1), im(tinted(accent, 160)), 1);
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            }
            // A click on a message whose finding has no row, or with no callback, does nothing.
            if (clicked && issue.row && on_action) {
                on_action(RowAction{RowAction::Kind::Focus, *issue.row});
            }
            // The badge follows the message's drawn end, not the right edge.
            float x = msg_bb.Max.x + spacing_x;

            if (r.label) {
                FrameStyle badge;
                badge.fill = tinted(INK, 13);
                badge.radius = 4;
                badge.margin = kBadgeMargin;
                ImGui::SetCursorScreenPos(ImVec2(x, centred(r.badge.y)));
                frame(badge, [&] { text(*r.label, 10, INK_SOFT, Family::Monospace); });
                x += r.badge.x + spacing_x;
            }
            if (issue.row) {
                ImGui::SetCursorScreenPos(ImVec2(x, centred(r.tool.y)));
                if (tool_btn(kModify, INK, tinted(SURFACE, 230), tinted(accent, 77)) && on_action) {
                    on_action(RowAction{RowAction::Kind::Edit, *issue.row});
                }
            }
            end_band(ImVec2(left, top), ImVec2(right - left, r.height));
            ImGui::PopID();
        }
        ImGui::EndChild();
    });
}

}  // namespace salvane
