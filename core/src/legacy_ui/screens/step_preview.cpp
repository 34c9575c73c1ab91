// The preview step's two cards: the employer card (folder, employer form, scan
// warnings) and the declaration card (reference year, counters, NO_CNAS
// toggle, how the payroll mass stands to the pack's total, findings, employee
// table, navigation). Everything shown is derived from the state in this
// frame; every action writes straight into it.
//
// Sections: pieces · year buttons · employer card · declaration card.
#include <imgui_internal.h>

#include <algorithm>

#include "kit/focus.hpp"
#include "kit/layout.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/text_field.hpp"
#include "kit/texts.hpp"
#include "kit/widgets.hpp"
#include "screens/screens.hpp"
#include "text.hpp"

namespace salvane {

namespace {

// ---- pieces ------------------------------------------------------------------------

// One text of a chip.
struct ChipText {
    std::string text;
    // Defaults to proportional, so plain counters give only a string; the payroll amount asks for
    // Monospace.
    Family family = Family::Proportional;
};

// Shared by chip_size and chip's pushed ItemSpacing, so the measured width matches the drawn one.
constexpr float kChipSpacing = 4;
constexpr Margin kChipMargin{12, 12, 4, 4};

// Width is both side margins plus each text's width plus 4 between neighbours, and height is the
// tallest text plus top and bottom margins; texts of 60 and 40 points give 24 + 60 + 4 + 40 = 128.
ImVec2 chip_size(const std::vector<ChipText>& texts) {
    ImVec2 size(kChipMargin.left + kChipMargin.right, 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const ImVec2 t = text_size(texts[i].text, 12, texts[i].family);
        size.x += t.x + (i > 0 ? kChipSpacing : 0);
        size.y = std::max(size.y, t.y);
    }
    size.y += kChipMargin.top + kChipMargin.bottom;
    return size;
}

// A counter chip: framed texts at 12 points in INK_SOFT, 4 points apart.
void chip(const std::vector<ChipText>& texts) {
    FrameStyle style;
    style.fill = tinted(SUBTLE, 153);
    style.border_width = 1;
    style.border = LINE;
    style.radius = 12;
    style.margin = kChipMargin;
    frame(style, [&] {
        // With horizontal spacing set to kChipSpacing, each SameLine puts the next text 4 points
        // on, as chip_size assumes; the var is popped inside the frame's body.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kChipSpacing, 0));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            text(texts[i].text, 12, INK_SOFT, texts[i].family);
        }
        ImGui::PopStyleVar();
    });
}

// The NO_CNAS pill's size for flow: the label at 12 points plus 24 across and 8 down.
ImVec2 pill_size(std::string_view label) {
    const ImVec2 t = text_size(label, 12);
    return ImVec2(t.x + 24, t.y + 8);
}

// The size of a react_btn with no minimum size.
ImVec2 button_size(std::string_view label, float points) {
    // The height is fixed at 34; the width is the label in the Strong family plus 32.
    return ImVec2(text_size(label, points, Family::Strong).x + 32, 34);
}

// A row that does not wrap: `left_size` drawn by `left` at the start, and a
// button of `right_size` drawn by `right` against the right edge, both centred
// vertically.
void ends_row(ImVec2 left_size, const std::function<void()>& left, ImVec2 right_size,
              const std::function<void()>& right) {
    // Width runs from the cursor to the window's work-rect edge, clamped to zero, and height is
    // the taller of the two sides; each side is pushed down by half the height difference,
    // rounded, so a 24-point title beside a 34-point button is drawn 5 points lower.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 origin = window->DC.CursorPos;
    const float width = std::max(window->WorkRect.Max.x - origin.x, 0.0f);
    const float height = std::max(left_size.y, right_size.y);
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + std::round((height - left_size.y) / 2)));
    left();
    // The right side is clamped to the row's start, so a button wider than the row starts at the
    // left edge instead of going past it.
    ImGui::SetCursorScreenPos(ImVec2(std::max(origin.x + width - right_size.x, origin.x),
                                     origin.y + std::round((height - right_size.y) / 2)));
    right();
    // Claims the whole band so that whatever follows starts below the taller side.
    end_band(origin, ImVec2(width, height));
}

// One field of the employer form: caption above a text field of width w.
void employer_field(const char* caption, const char* hint, std::string& buffer, float w) {
    // The group makes GetItemRectSize cover caption and field together, which the caller uses for
    // the row height.
    ImGui::BeginGroup();
    field_label(caption, false);
    input_ui(buffer, hint, w);
    ImGui::EndGroup();
}

}  // namespace

// ---- year buttons ------------------------------------------------------------------

bool year_button(std::uint32_t y, bool chosen) {
    // The box is the label at 14 points plus 28 by 16, with the text inset 14 by 8, so it sits
    // centred; year_button_size must give the same box.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const std::string label = std::to_string(y);
    const ImVec2 ts = text_size(label, 14, Family::Monospace);
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ts + ImVec2(28, 16));
    // The ID comes from the year's text, so two buttons for the same year would share one ID.
    const ImGuiID id = window->GetID(label.c_str());
    ImGui::ItemSize(bb.GetSize(), -1.0f);
    const KeyFocus key = focusable(id, bb);
    // ItemSize runs first so layout advances even when the item is clipped; a clipped button draws
    // nothing and reports no click.
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    // A click by mouse or by the focus key counts the same.
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held) || key.pressed;
    ImDrawList* list = window->DrawList;
    // The chosen year is filled with ACCENT and lettered in SURFACE; the others are outlined.
    paint_fill(list, bb.Min, bb.Max, im(chosen ? ACCENT : SURFACE), 8);
    paint_border(list, bb.Min, bb.Max, im(chosen ? ACCENT : LINE), 8);
    paint_text(list, bb.Min + ImVec2(14, 8), label, 14, chosen ? SURFACE : INK_SOFT,
               Family::Monospace);
    if (key.ring) paint_focus_ring(list, bb.Min, bb.Max, 8);
    log_widget(true, label, bb.Min, bb.Max, true);
    return clicked;
}

ImVec2 year_button_size(std::uint32_t y) {
    return text_size(std::to_string(y), 14, Family::Monospace) + ImVec2(28, 16);
}

// ---- employer card -------------------------------------------------------------------

void SalvboxApp::step_preview_employer() {
    // The right label's condition appears in both the size and the draw, so the measured and drawn
    // button agree.
    ends_row(
        text_size("Employeur", 20), [] { text("Employeur", 20, INK); },
        button_size(batch && batch->open ? kAllFolders : "Changer de dossier", 14),
        [this] {
            // In a batch, the folders page is the way to another folder.
            const char* label = batch && batch->open ? kAllFolders : "Changer de dossier";
            // Either label leads to Step::Folder; only the wording changes in a batch.
            if (react_btn(kAuto, 0, 14, label, true, true).clicked) step = Step::Folder;
        });
    gap(4);
    // With no folder an empty line is still drawn, keeping the spacing.
    text(folder ? repair_utf8(*folder) : std::string(), 12, MUTED, Family::Monospace);

    gap(20);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float left = window->DC.CursorPos.x;
    // Two columns with a 16-point gutter: 500 points available gives 242 each, floored at 1.
    const float w = std::max((available_width() - 16) / 2, 1.0f);
    struct Field {
        const char* caption;
        const char* hint;
        std::string* buffer;
    };
    // Each field points at the member it edits, so typing goes straight into the app's state.
    const Field grid[2][2] = {
        {{"N\u00B0 employeur (matricule)", "10 chiffres", &employer_number},
         {"Centre payeur (optionnel)", "", &paying_centre}},
        {{"Raison sociale", "", &company_name}, {"Adresse", "", &address}},
    };
    for (int row = 0; row < 2; ++row) {
        const float top =
            window->DC.CursorPos.y + (row > 0 ? 16 - ImGui::GetStyle().ItemSpacing.y : 0);
        float height = 0;
        for (int col = 0; col < 2; ++col) {
            // Each field is placed absolutely; the second column starts at left + w + 16.
            ImGui::SetCursorScreenPos(ImVec2(left + static_cast<float>(col) * (w + 16), top));
            const Field& f = grid[row][col];
            employer_field(f.caption, f.hint, *f.buffer, w);
            // The row's height is that of its taller field, so the band below covers both.
            height = std::max(height, ImGui::GetItemRectSize().y);
        }
        end_band(ImVec2(left, top), ImVec2(2 * w + 16, height));
    }

    // Warnings appear only when a scan exists and reported some.
    if (scan && !scan->warnings.empty()) {
        gap(16);
        for (const std::string& warning : scan->warnings) {
            text("\u26A0 " + warning, 12, WARN, Family::Proportional, true);
        }
    }
}

// ---- declaration card ----------------------------------------------------------------

void SalvboxApp::step_preview_declaration() {
    // 1. year row
    {
        std::vector<FlowItem> items;
        const ImVec2 title = text_size("Ann\u00E9e de r\u00E9f\u00E9rence", 20);
        // The title's size is padded 12 points on the right to keep it apart from the first year
        // button.
        items.push_back(
            {title + ImVec2(12, 0), [] { text("Ann\u00E9e de r\u00E9f\u00E9rence", 20, INK); }});
        if (scan) {
            // One button per scanned year; a click makes that year the chosen one, which the next
            // frame highlights.
            for (const std::uint32_t y : scan->years) {
                items.push_back({year_button_size(y), [this, y] {
                                     if (year_button(y, y == year)) year = y;
                                 }});
            }
        }
        flow(items, true);
    }

    // 2. counters
    const std::shared_ptr<const DeclaredView> declared = shown_declared();
    gap(16);
    {
        std::vector<std::vector<ChipText>> chips;
        chips.push_back(
            {{std::to_string(declared->employees.size()) + " salari\u00E9s d\u00E9clar\u00E9s"}});
        chips.push_back(
            {{"masse salariale"}, {da(declared->payroll_mass) + " DA", Family::Monospace}});
        // The pay-slip count needs a scan; the first two chips come from the declared view alone.
        if (scan) chips.push_back({{std::to_string(scan->pay_records_read) + " bulletins lus"}});
        std::vector<FlowItem> items;
        for (const auto& c : chips) {
            // The closure keeps its own copy of the chip's texts, apart from the local vector.
            items.push_back({chip_size(c), [c] { chip(c); }});
        }
        // The toggle appears only when some employee is NO_CNAS; its label gives the current state
        // and what a click does.
        if (any_no_cnas()) {
            const char* label = include_no_cnas ? "NO_CNAS inclus \u2014 cliquer pour exclure"
                                                : "NO_CNAS exclus \u2014 cliquer pour inclure";
            items.push_back({pill_size(label), [this, label] {
                                 const bool on = include_no_cnas;
                                 // Included is drawn in warning tones, excluded in muted ones.
                                 if (pill_btn(label, on ? WARN : MUTED,
                                              on ? WARN_TINT : tinted(SUBTLE, 153),
                                              on ? tinted(WARN, 102) : LINE)) {
                                     include_no_cnas = !include_no_cnas;
                                 }
                             }});
        }
        flow(items, true);
    }
    // how the payroll mass stands to what the pack will declare, when they differ
    if (const MassGap& apart = declared->mass_gap; !apart.quarters.empty()) {
        gap(8);
        text("Masse salariale " + da(declared->payroll_mass) + " DA, " +
                 pack::mass_gap_reasons(apart, da) + " : le pack d\u00E9clarera " +
                 da(apart.pack_cents) + " DA.",
             12, INK_SOFT, Family::Proportional, true);
    }

    // 3. findings
    const std::shared_ptr<const FindingsView> findings = shown_findings();
    const Findings& found = findings->found;
    const std::vector<std::string>& labels = *findings->labels;
    // The two lists below share one labeller and one row-action handler.
    const auto label_of = [&labels](const Issue& issue) { return label_for(labels, issue); };
    const auto on_action = [this](RowAction action) {
        if (action.kind == RowAction::Kind::Focus) {
            // The export step passes true here for the same action.
            focus_employee(action.row, false);
        } else {
            open_edit(action.row);
        }
    };
    // the errors-only filter turns itself off with the last error rather
    // than leave the table empty
    if (only_errors && findings->error_rows.empty()) only_errors = false;
    if (!found.errors.empty()) {
        gap(16);
        // The list is memoised in errors_memo and keyed on the scan's version.
        issue_list("\u00C0 corriger avant de g\u00E9n\u00E9rer", found.errors, DANGER, DANGER_TINT,
                   label_of,
                   "Cliquez pour filtrer dans le tableau ou cliquez Modifier pour corriger",
                   on_action, findings->errors_memo, scan.version());
    }
    if (!found.warnings.empty()) {
        gap(16);
        // The first twelve, and a button that lists them all (the box
        // scrolls, drawing only the rows it shows) or the first twelve again.
        constexpr std::size_t kFirst = 12;
        const std::size_t total = found.warnings.size();
        // Twelve at most unless all are asked for; 30 warnings show 12 with a footer offering all
        // 30, then all 30 with one going back to twelve; twelve or fewer get no footer.
        const std::span<const Issue> shown =
            std::span(found.warnings).first(all_warnings ? total : std::min(total, kFirst));
        std::optional<ListFooter> footer;
        if (total > kFirst) {
            footer =
                all_warnings
                    ? ListFooter{"Afficher les " + std::to_string(kFirst) + " premiers seulement",
                                 [this] { all_warnings = false; }}
                    : ListFooter{"Afficher les " + grouped_digits(total) + " avertissements",
                                 [this] { all_warnings = true; }};
        }
        issue_list("Avertissements", shown, WARN, WARN_TINT, label_of, std::nullopt, on_action,
                   findings->warnings_memo, scan.version(), footer);
    }

    // 4. employee table
    gap(24);
    {
        const std::shared_ptr<const std::vector<std::size_t>> rows = shown_rows(findings);
        // The rows come from the findings view, and the table receives the row cap with them.
        const std::size_t cap = table_row_cap();
        FrameStyle table_frame;
        table_frame.border_width = 1;
        table_frame.border = LINE;
        table_frame.radius = 12;
        frame(table_frame, [&] { employee_table(*this, findings->error_rows, *rows, cap); });
    }

    // 5. navigation
    gap(24);
    // Continuing needs at least one declared employee.
    const bool can_continue = !shown_declared()->employees.empty();
    constexpr const char* kContinue = "Continuer vers l'export \u2192";
    ends_row(
        button_size("Retour", 14),
        [this] {
            if (react_btn(kAuto, 0, 14, "Retour", true, true).clicked) step = Step::Folder;
        },
        button_size(kContinue, 14),
        [this, can_continue] {
            // can_continue goes to the button, so it follows whether anyone is declared.
            if (react_btn(kAuto, 0, 14, kContinue, false, can_continue).clicked) {
                step = Step::Export;
            }
        });
}

}  // namespace salvane
