// The folders page of a batch: the clients' folders found under the chosen
// folder, one row each with its employer, year, counts and state; the common
// year; a row opened on the preview and back with its decisions; the export
// of every folder that may be written, and its report.
//
// The window keeps of each folder its report and its decisions only: a folder
// is read again (on the batch thread) when it is opened, judged for another
// year or written, so that memory stays that of the largest folder.
//
// Sections: pieces · the rows · the page · opening and closing a row · the
// common year · export.
#include <imgui_internal.h>

#include <algorithm>
#include <set>

#include "kit/focus.hpp"
#include "kit/layout.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/texts.hpp"
#include "kit/widgets.hpp"
#include "platform/files.hpp"
#include "screens/screens.hpp"
#include "summary.hpp"
#include "text.hpp"

namespace salvane {

namespace {

// ---- pieces ------------------------------------------------------------------------

std::string quoted(const std::string& text) { return "\u00AB\u00A0" + text + "\u00A0\u00BB"; }

// The folder as its row names it: the employer once read, else the folder.
std::string row_name(const BatchRow& row) {
    // A row not yet read, or with no employer name, shows its relative path.
    return row.report.company_name.empty() ? row.report.folder.relative : row.report.company_name;
}

// Only judged rows that are ready or only to complete are exportable. This decides both the export
// count and the export job.
bool exportable(const BatchRow& row) {
    return row.judged && (row.report.state == batch::FolderState::Ready ||
                          row.report.state == batch::FolderState::ToComplete);
}

// States of rows that cannot be exported are red. A value outside the cases falls back to muted.
Color state_color(batch::FolderState state) {
    switch (state) {
        case batch::FolderState::Ready:
            return SUCCESS;
        case batch::FolderState::ToComplete:
            return WARN;
        case batch::FolderState::ToCorrect:
        case batch::FolderState::Unreadable:
        case batch::FolderState::NameTaken:
        case batch::FolderState::NotWritten:
            return DANGER;
        case batch::FolderState::NothingToDeclare:
            return MUTED;
    }
    return MUTED;
}

// ---- the rows ----------------------------------------------------------------------

struct Column {
    const char* caption;
    float width;
    bool right;  // figures, against the right edge
};
// Seven columns after the name. Their order must match the seven cells built in `folder_row`, with
// the state last.
constexpr Column kColumns[] = {
    {"N\u00B0 employeur", 104, false}, {"Ann\u00E9e", 48, false}, {"Salari\u00E9s", 64, true},
    {"Masse salariale", 150, true},    {"Erreurs", 56, true},     {"Avert.", 56, true},
    {"\u00C9tat", 96, false},
};
constexpr float kCellGap = 12;
constexpr float kRowPad = 10;

// The left edge of each column after the name's, from the row's left edge.
struct ColumnEdges {
    float name_width = 0;
    std::vector<float> lefts;
};
// The name takes what the seven columns leave. Widths sum to 574 plus 7 gaps of 12, so 658. At
// width 900 the name gets 242 and the first column starts at 254; below 754 the name stays at 96
// and the columns run past the right edge.
ColumnEdges column_edges(float width) {
    float others = 0;
    for (const Column& c : kColumns) others += c.width + kCellGap;
    ColumnEdges edges;
    edges.name_width = std::max(width - others, 96.0f);
    float x = edges.name_width + kCellGap;
    for (const Column& c : kColumns) {
        edges.lefts.push_back(x);
        x += c.width + kCellGap;
    }
    return edges;
}

// Captions line up with the row cells because both use `column_edges` for the same width.
void table_header(float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 origin = window->DC.CursorPos;
    const ColumnEdges edges = column_edges(width);
    const float h = text_size("Dossier", 12).y;
    paint_text(window->DrawList, origin, "Dossier", 12, MUTED);
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        const Column& c = kColumns[i];
        const float left = origin.x + edges.lefts[i];
        const float w = text_size(c.caption, 12).x;
        paint_text(window->DrawList, ImVec2(c.right ? left + c.width - w : left, origin.y),
                   c.caption, 12, MUTED);
    }
    ImGui::ItemSize(ImVec2(width, h), -1.0f);
}

// One folder's row, the whole of it a button: true when clicked or pressed
// from the keyboard. The button is logged under the row's name.
bool folder_row(const BatchRow& row, bool enabled, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const batch::FolderReport& r = row.report;
    const std::string name = row_name(row);
    const bool has_reason = row.judged && !r.reason.empty();
    const float line1 = text_size(name, 14, Family::Strong).y;
    const float line2 = text_size(r.folder.relative, 12).y;
    // Two lines of name and path, plus a third for the reason when a judged row has one.
    const float height = kRowPad + line1 + 2 + line2 + (has_reason ? 2 + line2 : 0) + kRowPad;
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(width, height));
    const ImGuiID id = window->GetID("row");
    // Space is reserved before `ItemAdd`, so a row that is clipped still keeps the list's height,
    // and returns false undrawn.
    ImGui::ItemSize(bb.GetSize(), 0.0f);
    // A disabled row takes no keyboard focus and cannot be clicked.
    const KeyFocus key = enabled ? focusable(id, bb) : KeyFocus{};
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = enabled && (ImGui::ButtonBehavior(bb, id, &hovered, &held) || key.pressed);
    log_widget(true, name, bb.Min, bb.Max, enabled);

    ImDrawList* list = window->DrawList;
    if (enabled && hovered) paint_fill(list, bb.Min, bb.Max, im(tinted(ACCENT_TINT, 160)), 8);
    paint_rule(list, bb.Min.x, bb.Max.x, bb.Max.y, im(LINE));
    if (key.ring) paint_focus_ring(list, bb.Min, bb.Max, 8);
    if (enabled && hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

    const ColumnEdges edges = column_edges(width);
    const float x = bb.Min.x + 8;
    float y = bb.Min.y + kRowPad;
    const float name_right = bb.Min.x + edges.name_width;
    ellipsis_text(ImVec2(x, y), name_right, name, 14, INK, Family::Strong);
    y += line1 + 2;
    ellipsis_text(ImVec2(x, y), name_right, r.folder.relative, 12, MUTED, Family::Monospace);
    y += line2 + 2;
    if (has_reason) {
        const Color tone = r.state == batch::FolderState::ToComplete ? WARN : DANGER;
        ellipsis_text(ImVec2(x, y), bb.Max.x - 8, r.reason, 12, tone);
    }

    // Centres the 12-size figures on the name's first line.
    const float cells_y = bb.Min.y + kRowPad + (line1 - text_size("0", 12).y) / 2;
    std::vector<std::string> cells;
    if (row.judged) {
        // An unreadable row shows dashes instead of counts and mass.
        const bool read = r.state != batch::FolderState::Unreadable;
        const auto count = [read](std::size_t n) { return read ? grouped_digits(n) : "\u2014"; };
        cells = {r.employer_number.empty() ? "\u2014" : r.employer_number,
                 r.year ? std::to_string(*r.year) : "\u2014",
                 count(r.declared),
                 read ? da(r.payroll_mass_cents) + " DA" : "\u2014",
                 count(r.errors),
                 count(r.warnings),
                 std::string(batch::state_text(r.state))};
    } else {
        // A row not yet judged shows only "lecture…" in the state column.
        cells = {"", "", "", "", "", "", "lecture\u2026"};
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Column& c = kColumns[i];
        const float left = bb.Min.x + edges.lefts[i];
        const bool state = i + 1 == cells.size();
        const Color color =
            state && row.judged ? state_color(r.state) : (c.right && cells[i] == "0" ? MUTED : INK);
        const Family family = i == 0 || c.right ? Family::Monospace : Family::Proportional;
        const float w = text_size(cells[i], 12, family).x;
        const ImVec2 at(c.right ? left + c.width - w : left, cells_y);
        // Figures are right-aligned without truncation, while text cells are cut with an ellipsis
        // at the column's width.
        if (c.right) {
            paint_text(list, at, cells[i], 12, color, family);
            log_widget(false, cells[i], at, at + text_size(cells[i], 12, family), true);
        } else {
            ellipsis_text(at, left + c.width, cells[i], 12, color,
                          state ? Family::Strong : family);
        }
    }
    return clicked;
}

}  // namespace

// ---- the page ----------------------------------------------------------------------

void SalvboxApp::step_folders(bool busy) {
    // Only called with a batch loaded.
    BatchState& b = *batch;
    const std::size_t n = b.rows.size();
    text(std::to_string(n) + (n == 1 ? " dossier PCPAIE trouv\u00E9" : " dossiers PCPAIE trouv\u00E9s"),
         24, INK);
    gap(4);
    text(repair_utf8(b.root), 12, MUTED, Family::Monospace, true);
    gap(8);
    text(
        "Cliquez sur un dossier pour le v\u00E9rifier et le corriger dans l'aper\u00E7u ; "
        "vos corrections sont gard\u00E9es tant que la fen\u00EAtre reste ouverte.",
        14, MUTED, Family::Proportional, true);
    gap(12);
    if (react_btn(kAuto, 0, 14, "Choisir un autre dossier\u2026", true, !busy).clicked && !busy) {
        pick_folder();
    }

    // the common year: every folder that has it is judged for it
    std::set<std::uint32_t, std::greater<>> years;
    for (const BatchRow& row : b.rows) years.insert(row.report.years.begin(), row.report.years.end());
    if (!years.empty()) {
        gap(16);
        std::vector<FlowItem> items;
        const char* kTitle = "Ann\u00E9e pour tous les dossiers";
        items.push_back({text_size(kTitle, 16) + ImVec2(12, 0), [kTitle] { text(kTitle, 16, INK); }});
        for (const std::uint32_t y : years) {
            // The lambda reads `batch` when it is drawn, not when it is built.
            items.push_back({year_button_size(y), [this, y, busy] {
                                 if (year_button(y, batch->common_year == y) && !busy) {
                                     choose_common_year(y);
                                 }
                             }});
        }
        flow(items, true);
    }

    if (busy && progress) {
        gap(16);
        std::string heading;
        // The heading names the job's current folder, e.g. "Dossier 2 / 5 — …". For a single
        // reopened row it reads 1 / 1.
        const std::optional<std::size_t> current =
            b.job && b.job->position < b.job->rows.size()
                ? std::optional(b.job->rows[b.job->position])
                : b.opening;
        if (current) {
            const std::size_t total = b.job ? b.job->rows.size() : 1;
            const std::size_t at = b.job ? b.job->position + 1 : 1;
            heading = "Dossier " + std::to_string(at) + " / " + std::to_string(total) +
                      " \u2014 " + row_name(b.rows[*current]);
        }
        progress_card(heading, *progress, pulse, shown_percent);
    }

    // the table
    gap(20);
    const float width = available_width();
    table_header(width);
    gap(2);
    for (std::size_t i = 0; i < b.rows.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        // Rows stay disabled while busy and until judged.
        const bool clicked = folder_row(b.rows[i], !busy && b.rows[i].judged, width);
        ImGui::PopID();
        if (clicked) {
            open_batch_row(i);
            break;  // the rows are read from `batch`, which the click may change
        }
    }
    // Folders that could not be listed are shown as warnings under the table.
    for (const batch::UnreadableFolder& u : b.unlisted) {
        gap(4);
        text("\u26A0 " + u.folder.relative + " : " + u.reason, 12, WARN, Family::Proportional, true);
    }

    // export
    const std::size_t ready = static_cast<std::size_t>(
        std::count_if(b.rows.begin(), b.rows.end(), [](const BatchRow& r) { return exportable(r); }));
    gap(24);
    const std::string label = ready == 1 ? "Exporter le dossier pr\u00EAt\u2026"
                                         : "Exporter les " + std::to_string(ready) +
                                               " dossiers pr\u00EAts\u2026";
    if (react_btn(available_width(), 48, 16, label, false, !busy && ready > 0).clicked && !busy &&
        ready > 0) {
        export_batch();
    }
    gap(6);
    hint_txt(
        "Chaque pack est \u00E9crit avec son r\u00E9capitulatif (PDF) ; un dossier qui a encore des "
        "erreurs n'est pas export\u00E9.");

    // The export report is shown once no export job is running, whether it ended with `BatchDone`
    // or was interrupted.
    if (batch && batch->exported && !(batch->job && batch->job->exporting)) {
        const BatchExport& done = *batch->exported;
        gap(20);
        text("Export dans " + quoted(repair_utf8(done.target)), 16, INK, Family::Proportional, true);
        for (const batch::FolderReport& r : done.reports) {
            gap(6);
            if (r.written()) {
                for (const std::string& file : r.files) text("\u2713 " + file, 14, SUCCESS_STRONG);
                text("Signature : " + r.signature, 11, MUTED, Family::Monospace, true);
            } else {
                std::string line = "\u2717 " + r.folder.relative + " \u2014 non export\u00E9 (" +
                                   std::string(batch::state_text(r.state)) + ")";
                if (!r.reason.empty()) {
                    line += " : " + r.reason;
                } else if (r.state == batch::FolderState::ToCorrect) {
                    // A folder still to correct, with no reason given, says how many errors
                    // remain.
                    line += " : " + grouped_digits(r.errors) + " erreur(s) à corriger dans l'aperçu.";
                }
                text(line, 14, state_color(r.state), Family::Proportional, true);
            }
        }
    }
}

// ---- opening and closing a row -----------------------------------------------------

void SalvboxApp::close_batch_row() {
    // Saves the preview's state as the row's decisions, judges the row again and drops the scan.
    if (!batch || !batch->open) return;
    BatchRow& row = batch->rows[*batch->open];
    row.decisions.year = year;
    row.decisions.employer =
        batch::EmployerTexts{employer_number, company_name, address, paying_centre};
    row.decisions.excluded = excluded;
    row.decisions.fixes = fixes;
    row.decisions.include_no_cnas = include_no_cnas;
    // Judged from the scan still held: no file is read.
    if (scan) row.report = batch::judge_folder(row.report.folder, *scan, row.decisions, false).report;
    batch->open.reset();
    // Only the decisions stay: the scan goes, and with it what was made from it.
    drop_loaded_folder();
    folder = batch->root;
    scan_memory_to_release_ = true;
}

// ---- the common year ---------------------------------------------------------------

void SalvboxApp::choose_common_year(std::uint32_t chosen) {
    // Rows that do not list the chosen year keep their decisions. Rows that do are set to it, and
    // only those judged for another year are read again. E.g. reports at 2023, 2024 and 2022, with
    // the first two listing 2024: choosing 2024 rereads only row 0. An empty job starts nothing,
    // but the common year is still recorded.
    if (!batch || scan_rx) return;
    batch->common_year = chosen;
    BatchJob job;
    for (std::size_t i = 0; i < batch->rows.size(); ++i) {
        BatchRow& row = batch->rows[i];
        const auto& years = row.report.years;
        if (std::find(years.begin(), years.end(), chosen) == years.end()) continue;
        row.decisions.year = chosen;
        if (row.report.year != chosen) job.rows.push_back(i);
    }
    start_batch_job(std::move(job), std::nullopt);
}

// ---- export ------------------------------------------------------------------------

void SalvboxApp::export_batch() {
    // Exports every exportable row in one job after choosing a target folder.
    if (!batch || scan_rx) return;
    BatchJob job;
    job.exporting = true;
    for (std::size_t i = 0; i < batch->rows.size(); ++i) {
        if (exportable(batch->rows[i])) job.rows.push_back(i);
    }
    if (job.rows.empty()) return;
    const std::optional<std::string> target =
        dialogs_->pick_folder("Choisissez le dossier o\u00F9 \u00E9crire les packs");
    if (!target) return;

    // One question for every file already there.
    std::set<std::string> existing;
    for (const std::size_t i : job.rows) {
        for (const std::string& name : batch->rows[i].report.names) {
            if (platform::exists(platform::join_path(*target, name))) existing.insert(name);
        }
    }
    if (!existing.empty()) {
        const std::string question =
            existing.size() == 1
                ? "1 fichier existe d\u00E9j\u00E0 dans ce dossier (" + quoted(*existing.begin()) +
                      "). Le remplacer\u00A0?"
                : std::to_string(existing.size()) +
                      " fichiers existent d\u00E9j\u00E0 dans ce dossier. Les remplacer\u00A0?";
        if (!dialogs_->ask_yes_no("Salvane", question)) return;
    }

    // One entry per batch row, in row order, with files and signature cleared. Each `FolderDone`
    // of the job replaces the entry at its row, and rows outside the job keep their copied report.
    BatchExport report;
    report.target = repair_utf8(*target);
    for (const BatchRow& row : batch->rows) {
        batch::FolderReport r = row.report;
        r.files.clear();
        r.signature.clear();
        report.reports.push_back(std::move(r));
    }
    batch->exported = std::move(report);
    // The target goes with `local_now()` as the time the job was made.
    start_batch_job(std::move(job), BatchTarget{*target, local_now()});
}

}  // namespace salvane
