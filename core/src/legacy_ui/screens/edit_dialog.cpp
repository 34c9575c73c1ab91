// The employee edit dialog: opening it on an employee (corrections already
// made, else the scanned texts), drawing it as the modal "edit_emp" over a
// dimmed backdrop in three bands, and ending it — a save stores the seven
// trimmed texts as the employee's whole correction, a dismissal drops them.
#include <imgui_internal.h>

#include <algorithm>

#include "dbf.hpp"
#include "kit/focus.hpp"
#include "kit/layout.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/text_field.hpp"
#include "kit/texts.hpp"
#include "kit/widgets.hpp"
#include "screens/screens.hpp"

namespace salvane {

namespace {

constexpr const char* kDialogId = "edit_emp";
constexpr float kDialogWidth = 512;
constexpr float kDialogMargin = 16;   // kept free above and below the dialog
constexpr float kBodyMinHeight = 48;  // the body's least height, in the shortest window

const std::string& fixed_or(const std::optional<std::string>& fix, const std::string& scanned) {
    return fix ? *fix : scanned;
}

std::string trimmed(std::string_view text) { return std::string(trim_ws(text)); }

// A caption above a text field, `width` wide.
void field(const char* caption, bool required, std::string& buffer, const char* hint, float width) {
    ImGui::BeginGroup();
    field_label(caption, required);
    input_ui(buffer, hint, width);
    ImGui::EndGroup();
}

// Two fields side by side, each (width − 12) / 2 wide, 12 points apart.
void two_columns(const std::function<void(float)>& left, const std::function<void(float)>& right) {
    const float w = std::max((available_width() - 12) / 2, 1.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    left(w);
    float height = ImGui::GetItemRectSize().y;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + w + 12, origin.y));
    right(w);
    height = std::max(height, ImGui::GetItemRectSize().y);
    end_band(origin, ImVec2(2 * w + 12, height));
}

// The close glyph of the header, a text that senses clicks.
bool close_glyph(ImVec2 pos) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 size = text_size("\u2715", 14);
    const ImRect bb(pos, pos + size);
    const ImGuiID id = window->GetID("close");
    const KeyFocus key = focusable(id, bb);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held) || key.pressed;
    paint_text(window->DrawList, pos, "\u2715", 14, MUTED);
    if (key.ring) paint_focus_ring(window->DrawList, bb.Min, bb.Max, 4);
    log_widget(true, "\u2715", bb.Min, bb.Max, true);
    return clicked;
}

bool enter_pressed() {
    return ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
           ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false);
}

}  // namespace

void SalvboxApp::open_edit(std::size_t row) {
    if (!scan || row >= scan->employees.size()) return;
    const EmployeeScan& e = scan->employees[row];
    const auto it = fixes.find(e.matricule);
    const EmpFix none;
    const EmpFix& fix = it != fixes.end() ? it->second : none;
    edit = EditForm{
        e.matricule,
        fixed_or(fix.last_name, e.last_name),
        fixed_or(fix.first_name, e.first_name),
        fixed_or(fix.nas, e.nas),
        fixed_or(fix.birth_date, e.birth_date),
        fixed_or(fix.hire_date, e.hire_date),
        fixed_or(fix.exit_date, e.exit_date),
        fixed_or(fix.function, e.function),
    };
}

void SalvboxApp::draw_dialog() {
    if (edit) {
        if (!ImGui::IsPopupOpen(kDialogId)) ImGui::OpenPopup(kDialogId);
        modal();
    } else if (ImGui::IsPopupOpen(kDialogId)) {
        // the form went away outside the dialog (a new scan): close it too
        if (ImGui::BeginPopupModal(kDialogId, nullptr, ImGuiWindowFlags_NoTitleBar)) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }
}

void SalvboxApp::modal() {
    if (!edit) return;
    // The dialog is as tall as its bands, never taller than the window less
    // a margin: then its body scrolls between the header and the footer,
    // which stay in view. The bands' heights are those measured in the last
    // frame (the toolkit keeps a dialog hidden in the frame it opens).
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiStorage& measures = *ImGui::GetStateStorage();  // the page's window, which stays
    const ImGuiID head_key = ImHashStr("edit_emp head"), body_key = ImHashStr("edit_emp body"),
                  foot_key = ImHashStr("edit_emp foot");
    const float head_h = measures.GetFloat(head_key, 0), body_h = measures.GetFloat(body_key, 0),
                foot_h = measures.GetFloat(foot_key, 0);
    const float room = std::max(io.DisplaySize.y - 2 * kDialogMargin, 1.0f);
    const float dialog_h = std::min(head_h + body_h + foot_h, room);
    const float body_area = std::max(dialog_h - head_h - foot_h, kBodyMinHeight);
    ImGui::SetNextWindowPos(io.DisplaySize * 0.5f, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kDialogWidth, head_h + body_area + foot_h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 16);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImGui::GetStyle().ItemSpacing);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, im(SURFACE));
    ImGui::PushStyleColor(ImGuiCol_Border, im(LINE));
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, im(tinted(INK, 102)));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse |
                                        ImGuiWindowFlags_NoSavedSettings;
    const bool open = ImGui::BeginPopupModal(kDialogId, nullptr, kFlags);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(4);
    if (!open) return;

    // The backdrop fades in over a few frames: keep them coming until it is
    // at full strength, whether or not any input arrives meanwhile.
    if (ImGui::GetCurrentContext()->DimBgRatio < 1.0f) repaint_requested = true;

    EditForm& form = *edit;
    bool dismiss = false, save = false, button = false;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 origin = window->DC.CursorPos;

    // header band
    FrameStyle head;
    head.fill = tinted(SUBTLE, 128);
    head.border_width = 1;
    head.border = LINE;
    head.radius = 16;  // follows the dialog's own upper corners
    head.corners = ImDrawFlags_RoundCornersTop;
    head.margin = Margin{24, 24, 16, 16};
    head.width = kDialogWidth;
    frame(head, [&] {
        const float right = window->WorkRect.Max.x;
        const ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::BeginGroup();
        text("Modifier la fiche salari\u00E9", 16, INK);
        gap(2);
        text(form.matricule + " \u00B7 " + form.last_name + " " + form.first_name, 12, MUTED);
        ImGui::EndGroup();
        const float height = ImGui::GetItemRectSize().y;
        const ImVec2 close = text_size("\u2715", 14);
        if (close_glyph(ImVec2(right - close.x, top.y + std::round((height - close.y) / 2)))) {
            dismiss = button = true;
        }
        end_band(top, ImVec2(right - top.x, height));
    });
    measures.SetFloat(head_key, ImGui::GetItemRectMax().y - origin.y);
    ImGui::SetCursorScreenPos(ImVec2(origin.x, ImGui::GetItemRectMax().y));

    // body, scrolling when the window is too short for it
    const float body_top = ImGui::GetCursorScreenPos().y;
    {
        ScrollArea body_area_scroll("body", ImVec2(kDialogWidth, body_area));
        const float content_top = ImGui::GetCursorScreenPos().y;
        FrameStyle body;
        body.margin = Margin{24, 24, 16, 16};
        body.width = kDialogWidth;
        frame(body, [&] {
            two_columns(
                [&](float w) { field("Nom", true, form.last_name, "ex. BENALI", w); },
                [&](float w) { field("Pr\u00E9nom", true, form.first_name, "ex. MOHAMED", w); });
            gap(16);
            field_label("Date de naissance", true);
            input_ui(form.birth_date, "JJ/MM/AAAA ou AAAA-MM-JJ", available_width());
            hint_txt("Format : JJ/MM/AAAA ou AAAA-MM-JJ (ex. 15/04/1985)");
            gap(16);
            field_label("N\u00B0 de S\u00E9curit\u00E9 Sociale (NAS)", false);
            input_ui(form.nas, "10 ou 12 chiffres", available_width());
            hint_txt("10 chiffres (sans cl\u00E9) ou 12 chiffres (avec cl\u00E9 CNAS)");
            gap(16);
            two_columns(
                [&](float w) {
                    field("Date d'entr\u00E9e", false, form.hire_date, "JJ/MM/AAAA ou AAAA-MM-JJ",
                          w);
                },
                [&](float w) { field("Date de sortie", false, form.exit_date, "Optionnel", w); });
            gap(16);
            field_label("Fonction / Emploi", false);
            input_ui(form.function, "ex. CHAUFFEUR, INGENIEUR...", available_width());
        });
        measures.SetFloat(body_key, ImGui::GetItemRectMax().y - content_top);
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, body_top + body_area));
    const float foot_top = body_top + body_area;

    // footer band: "Annuler", 8 points, "Enregistrer les modifications" at the right edge
    FrameStyle foot;
    foot.fill = tinted(SUBTLE, 102);
    foot.radius = 16;  // follows the dialog's own lower corners
    foot.corners = ImDrawFlags_RoundCornersBottom;
    foot.margin = Margin{24, 24, 14, 14};
    foot.width = kDialogWidth;
    frame(foot, [&] {
        constexpr const char* kSave = "Enregistrer les modifications";
        constexpr const char* kCancel = "Annuler";
        const float save_w = text_size(kSave, 14, Family::Strong).x + 32;
        const float cancel_w = text_size(kCancel, 14, Family::Strong).x + 32;
        const float right = window->WorkRect.Max.x;
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float gap_x = ImGui::GetStyle().ItemSpacing.x + 8;
        ImGui::SetCursorScreenPos(ImVec2(right - save_w - gap_x - cancel_w, top.y));
        if (react_btn(kAuto, 0, 14, kCancel, true, true).clicked) dismiss = button = true;
        ImGui::SetCursorScreenPos(ImVec2(right - save_w, top.y));
        if (react_btn(kAuto, 0, 14, kSave, false, true).clicked) save = button = true;
        end_band(top, ImVec2(right - top.x, 34));
    });
    measures.SetFloat(foot_key, ImGui::GetItemRectMax().y - foot_top);

    // the closing gestures, unless a pop-up stands above the dialog
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool on_top = !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window == window;
    // A single click: the second click of a double click on an edit button
    // lands on the backdrop of the dialog the first one opened.
    const bool backdrop =
        on_top && ImGui::GetMouseClickedCount(ImGuiMouseButton_Left) == 1 &&
        !ImGui::IsMouseHoveringRect(window->Pos, window->Pos + window->Size, false);
    const bool escape = on_top && ImGui::IsKeyPressedMap(ImGuiKey_Escape, false);
    if (backdrop || escape) dismiss = true;
    // (not the Enter that opened it, pressed on a focused edit button)
    if (!button && !backdrop && !escape && !ImGui::IsWindowAppearing() && enter_pressed()) {
        save = true;
    }

    if (save) {
        EditForm done = std::move(*edit);
        edit.reset();
        fixes[done.matricule] =
            EmpFix{trimmed(done.nas),        trimmed(done.last_name), trimmed(done.first_name),
                   trimmed(done.birth_date), trimmed(done.hire_date), trimmed(done.exit_date),
                   trimmed(done.function)};
    } else if (dismiss) {
        edit.reset();
    }
    if (!edit) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace salvane
