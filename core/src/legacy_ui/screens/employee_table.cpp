// The employee table of the preview: which rows it lists (search and
// errors-only filter), the toolbar, the column header and one row per employee
// with its NAS (or the inline NAS editor), names, function, the four quarters
// of the year and the exclude / edit actions. Also `da` and `focus_employee`.
//
// Sections: amounts · rows and focus · row drawing · toolbar and header · table.
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>

#include "dbf.hpp"
#include "display_text.hpp"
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

constexpr std::array<float, 8> kColumnWidth{150, 230, 120, 90, 90, 90, 90, 80};
constexpr std::array<const char*, 8> kColumnTitle{
    "N\u00B0 SS", "Nom / Pr\u00E9nom", "Fonction", "T1", "T2", "T3", "T4", ""};
constexpr float kColumnsWidth = 940;
constexpr float kRowWidth = 960;  // the columns' 940 points and 20 more
constexpr float kRowHeight = 28;
constexpr float kHeaderHeight = 30;
constexpr float kBodyMaxHeight = 320;
constexpr std::size_t kNasDigitsKept = 14;
// Inside columns 1 and 2: the content starts 12 points in, as the column's
// title does, and stops 4 points before the next column, whose content may
// start at its very edge.
constexpr float kCellIndent = 12;
constexpr float kCellEnd = 4;
// A quarter's text is right-aligned 12 points inside its column.
constexpr float kQuarterInset = 12;
constexpr const char* kCorrected = "corrig\u00E9";
constexpr const char* kPaiesOnly = "PAIES seul";
constexpr const char* kNoCnas = "NO_CNAS";

float column_left(std::size_t column) {
    float x = 0;
    for (std::size_t c = 0; c < column; ++c) x += kColumnWidth[c];
    return x;
}

bool is_well_formed_nas(std::string_view nas) {
    return (nas.size() == 10 || nas.size() == 12) &&
           std::all_of(nas.begin(), nas.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The ASCII digits of a text, the first `limit` of them.
std::string kept_digits(std::string_view text, std::size_t limit) {
    std::string out;
    for (const char c : text) {
        if (out.size() == limit) break;
        if (c >= '0' && c <= '9') out += c;
    }
    return out;
}

// What a quarter's cell shows: "—" without pay, else "{months}m · {amount}".
std::string quarter_text(const QuarterAgg& quarter) {
    return quarter.salary_cents <= 0
               ? "\u2014"
               : std::to_string(quarter.months) + "m \u00B7 " + da(quarter.salary_cents);
}

std::uint8_t scaled_alpha(float base, float opacity) {
    return static_cast<std::uint8_t>(std::clamp(base * opacity, 0.0f, 255.0f));
}

}  // namespace

// ---- amounts -------------------------------------------------------------------

std::string da(std::int64_t cents) {
    // the magnitude as unsigned, so that the most negative amount has one too
    const std::uint64_t m =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const std::uint64_t rest = m % 100;
    return (cents < 0 ? "-" : "") + std::to_string(m / 100) + (rest < 10 ? ".0" : ".") +
           std::to_string(rest);
}

// ---- rows and focus --------------------------------------------------------------

namespace {

// lower_utf8 then composed (NFC), so that an accent stored decomposed meets
// the same accent typed composed; a text of plain ASCII, composed already,
// is lowered here directly.
std::string lower_for_search(std::string_view text) {
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return composed_utf8(lower_utf8(text));
    }
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

SearchKeys search_keys(const ScanResult& scan) {
    SearchKeys keys;
    keys.employees.reserve(scan.employees.size());
    for (const EmployeeScan& e : scan.employees) {
        SearchKeys::Employee k;
        k.last = lower_for_search(e.last_name);
        k.first = lower_for_search(e.first_name);
        // Lower-casing maps each character on its own, and a space neither
        // composes with a mark after it nor joins a byte before or after it,
        // so the names lowered, composed and joined are the joined names
        // lowered and composed.
        k.last_first = k.last + " " + k.first;
        k.first_last = k.first + " " + k.last;
        k.matricule = lower_for_search(e.matricule);
        keys.employees.push_back(std::move(k));
    }
    return keys;
}

std::shared_ptr<const SearchKeys> SalvboxApp::kept_search_keys() {
    if (keys_.inputs != scan.version()) {
        keys_.value = scan ? std::make_shared<const SearchKeys>(search_keys(*scan))
                           : std::make_shared<const SearchKeys>();
        keys_.inputs = scan.version();
    }
    return keys_.value;
}

std::vector<std::size_t> SalvboxApp::table_rows(const RowSet& error_rows) {
    std::vector<std::size_t> rows;
    if (!scan) return rows;
    const std::string needle = lower_for_search(trim_ws(search));
    const std::shared_ptr<const SearchKeys> keys = needle.empty() ? nullptr : kept_search_keys();
    const auto found = [&needle](const std::string& haystack) {
        return haystack.find(needle) != std::string::npos;
    };
    for (std::size_t r = 0; r < scan->employees.size(); ++r) {
        if (only_errors && !error_rows.contains(r)) continue;
        if (!needle.empty()) {
            const SearchKeys::Employee& k = keys->employees[r];
            if (!found(k.last_first) && !found(k.first_last) && !found(k.last) && !found(k.first) &&
                !found(k.matricule) && !found(scan->employees[r].nas)) {
                continue;
            }
        }
        rows.push_back(r);
    }
    return rows;
}

std::shared_ptr<const std::vector<std::size_t>> SalvboxApp::shown_rows(
    const std::shared_ptr<const FindingsView>& findings) {
    const std::optional<RowsInputs>& kept = rows_.inputs;
    if (!kept || kept->scan != scan.version() || kept->findings != findings ||
        kept->search != search || kept->only_errors != only_errors) {
        rows_.value =
            std::make_shared<const std::vector<std::size_t>>(table_rows(findings->error_rows));
        rows_.inputs = RowsInputs{scan.version(), findings, search, only_errors};
    }
    return rows_.value;
}

std::size_t SalvboxApp::table_row_cap() const {
    return only_errors || !trim_ws(search).empty() ? 400 : 80;
}

std::shared_ptr<const std::array<std::string, 4>> SalvboxApp::widest_quarters() {
    const QuartersInputs inputs{scan.version(), year};
    if (widest_quarters_.inputs != inputs) {
        auto widest = std::make_shared<std::array<std::string, 4>>();
        std::array<float, 4> width{};
        if (scan) {
            for (const EmployeeScan& e : scan->employees) {
                const auto it = e.years.find(year);
                if (it == e.years.end()) continue;
                for (std::size_t q = 0; q < 4; ++q) {
                    std::string shown = quarter_text(it->second[q]);
                    const float w = text_size(shown, 12, Family::Monospace).x;
                    if (w > width[q]) {
                        width[q] = w;
                        (*widest)[q] = std::move(shown);
                    }
                }
            }
        }
        widest_quarters_.value = std::move(widest);
        widest_quarters_.inputs = inputs;
    }
    return widest_quarters_.value;
}

void SalvboxApp::focus_employee(std::size_t row, bool to_preview) {
    if (!scan || row >= scan->employees.size()) return;
    const EmployeeScan& e = scan->employees[row];
    only_errors = false;
    const std::string both = e.last_name + " " + e.first_name;
    const std::string_view name = trim_ws(both);
    search = name.empty() ? e.matricule : std::string(name);
    if (to_preview) step = Step::Preview;
    // the table may stand below the visible part of the page
    reveal_row = row;
}

void SalvboxApp::settle_nas_draft() {
    if (!nas_draft || ImGui::GetActiveID() == nas_draft->field) return;
    NasDraft done = std::move(*nas_draft);
    nas_draft.reset();
    if (!scan || done.row >= scan->employees.size()) return;
    const EmployeeScan& e = scan->employees[done.row];
    if (e.matricule != done.matricule) return;
    // a field left as it was (Escape brings back what it showed) stores nothing
    if (done.digits != nas_of(e.matricule, e.nas)) fixes[e.matricule].nas = std::move(done.digits);
}

// ---- row drawing -----------------------------------------------------------------

namespace {

// A small framed label: "corrigé", "PAIES seul", "NO_CNAS".
ImVec2 badge_size(std::string_view label) {
    const ImVec2 t = text_size(label, 10);
    return ImVec2(t.x + 8, t.y + 2);
}

void badge(ImVec2 pos, std::string_view label, Color text_color, Color fill,
           std::string_view tooltip = {}) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 size = badge_size(label);
    paint_fill(list, pos, pos + size, im(fill), 4);
    paint_text(list, pos + ImVec2(4, 1), label, 10, text_color);
    log_widget(false, label, pos, pos + size, true);
    if (!tooltip.empty() && ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(pos, pos + size)) {
        salvane::tooltip(tooltip);
    }
}

// Keeps the inline editor's own text equal to what is stored: digits only, 14 at most.
int digits_only(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const std::string_view now(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    const std::string kept = kept_digits(now, kNasDigitsKept);
    if (kept != now) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, kept.c_str(), kept.c_str() + kept.size());
    }
    return 0;
}

// Whether row r shows the inline NAS editor: paid in the year, included, and
// its NAS (corrected or scanned) not well formed.
bool has_nas_field(const SalvboxApp& app, std::size_t r) {
    const EmployeeScan& e = app.scan->employees[r];
    const auto year_it = e.years.find(app.year);
    if (year_it == e.years.end() || app.excluded.contains(e.matricule)) return false;
    const bool paid = std::any_of(year_it->second.begin(), year_it->second.end(),
                                  [](const QuarterAgg& q) { return q.salary_cents >= 1; });
    return paid && !is_well_formed_nas(app.nas_of(e.matricule, e.nas));
}

// The inline NAS editor of a paid employee whose NAS is not well formed, or
// of the employee whose NAS is being typed in. What is typed stays a draft
// until the field loses the focus (SalvboxApp::settle_nas_draft).
void nas_editor(SalvboxApp& app, std::size_t r, const EmployeeScan& e, const std::string& nas,
                ImVec2 origin) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 box_min = origin + ImVec2(8, 4), box_max = origin + ImVec2(142, 24);
    paint_fill(list, box_min, box_max, im(SURFACE), 6);
    paint_border(list, box_min, box_max, im(tinted(DANGER, 128)), 6);

    ImFont* mono = font(Family::Monospace, 12);
    const float field_h = text_size("0", 12, Family::Monospace).y + 4;
    ImGui::SetCursorScreenPos(
        ImVec2(box_min.x + 6, std::round((box_min.y + box_max.y - field_h) / 2)));
    const bool typing = app.nas_draft && app.nas_draft->matricule == e.matricule;
    std::string buffer = typing ? app.nas_draft->digits : nas;
    ImGui::PushFont(mono);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, 2));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, im(Color{0, 0, 0, 0}));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, im(Color{0, 0, 0, 0}));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, im(Color{0, 0, 0, 0}));
    ImGui::PushStyleColor(ImGuiCol_Text, im(INK));
    ImGui::SetNextItemWidth(box_max.x - box_min.x - 14);
    if (app.nas_focus == r) {
        ImGui::SetKeyboardFocusHere();
        app.nas_focus.reset();
    }
    const bool changed =
        ImGui::InputText("##nas", &buffer, ImGuiInputTextFlags_CallbackEdit, digits_only);
    const ImGuiID field = ImGui::GetItemID();
    const KeyFocus key = focusable(field, ImRect(box_min, box_max), FocusKind::TextField);
    // Enter stores and goes on to the next row to type; Tab and Shift+Tab go
    // on to the next or the previous one (the toolkit's own Tab is kept out
    // of this field); Escape leaves the field as the toolkit does.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (ImGui::IsItemActive()) {
        g.ActiveIdUsingKeyInputMask |= ImU64(1) << ImGuiKey_Tab;
        if (ImGui::IsKeyPressedMap(ImGuiKey_Tab)) {
            app.nas_move = SalvboxApp::NasMove{r, ImGui::GetIO().KeyShift ? -1 : 1};
            ImGui::ClearActiveID();
        }
    } else if (ImGui::IsItemDeactivated() && (ImGui::IsKeyPressedMap(ImGuiKey_Enter) ||
                                              ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter))) {
        app.nas_move = SalvboxApp::NasMove{r, 1};
    }
    const ImVec2 field_min = ImGui::GetItemRectMin(), field_max = ImGui::GetItemRectMax();
    const bool editing = ImGui::IsItemActive();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
    if (buffer.empty()) {
        const ImVec2 hs = text_size("10 ou 12 chiffres", 11);
        paint_text(list,
                   ImVec2(field_min.x + 4, field_min.y + (field_max.y - field_min.y - hs.y) / 2),
                   "10 ou 12 chiffres", 11, tinted(MUTED, 180));
    }
    // Being typed in, the field's frame turns to the accent, as every text
    // field's does; the ring shows too once the keyboard is in use.
    if (editing || key.focused) paint_border(list, box_min, box_max, im(ACCENT), 6);
    if (key.ring) paint_focus_ring(list, box_min, box_max, 6);
    log_widget(true, "10 ou 12 chiffres", field_min, field_max, true);
    if (changed) {
        app.nas_draft = NasDraft{r, e.matricule, kept_digits(buffer, kNasDigitsKept), field};
    }
}

void draw_row(SalvboxApp& app, std::size_t r, bool has_error,
              const std::array<TextSize, 4>& quarter_sizes, ImVec2 origin) {
    const EmployeeScan& e = app.scan->employees[r];
    const auto year_it = e.years.find(app.year);
    const YearQuarters quarters = year_it != e.years.end() ? year_it->second : YearQuarters{};
    const bool paid = std::any_of(quarters.begin(), quarters.end(),
                                  [](const QuarterAgg& q) { return q.salary_cents >= 1; });
    const std::string nas = app.nas_of(e.matricule, e.nas);
    const bool nas_bad = paid && !is_well_formed_nas(nas);
    const bool excluded = app.excluded.contains(e.matricule);
    const float o = excluded ? 0.35f : paid ? 1.0f : 0.45f;
    const std::uint8_t a = scaled_alpha(255, o);
    const Color main = tinted(INK, a);
    const Color secondary = tinted(MUTED, a >= 131 ? a : 130);

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 row_max = origin + ImVec2(kRowWidth, kRowHeight);
    if (e.no_cnas) {
        list->AddRectFilled(origin, row_max, im(tinted(WARN_TINT, scaled_alpha(102, o))));
    } else if (has_error || nas_bad) {
        list->AddRectFilled(origin, row_max, im(tinted(DANGER_TINT, scaled_alpha(153, o))));
    }
    paint_rule(list, origin.x, row_max.x, origin.y, im(SUBTLE));
    const float mid = origin.y + kRowHeight / 2;
    const auto centred = [mid](float h) { return std::round(mid - h / 2); };
    const auto column_clip = [&](std::size_t c) {
        const float x = origin.x + column_left(c);
        list->PushClipRect(ImVec2(x, origin.y), ImVec2(x + kColumnWidth[c], row_max.y), true);
    };

    // 1. NAS, or the inline editor
    const bool typing = app.nas_draft && app.nas_draft->matricule == e.matricule;
    if ((nas_bad && !excluded) || typing) {
        nas_editor(app, r, e, nas, origin);
    } else {
        const std::string shown = nas.empty() ? "\u2014" : nas;
        const ImVec2 ts = text_size(shown, 12, Family::Monospace);
        const float x = origin.x + kCellIndent;
        float max_x = origin.x + kColumnWidth[0];
        if (e.nas_shortened) max_x -= kCellEnd + 4 + badge_size(kCorrected).x;
        column_clip(0);
        ellipsis_text(ImVec2(x, centred(ts.y)), max_x, shown, 12, main, Family::Monospace);
        if (e.nas_shortened) {
            const float bx = std::min(x + ts.x, max_x) + 4;
            badge(ImVec2(bx, centred(badge_size(kCorrected).y)), kCorrected, ACCENT_STRONG,
                  ACCENT_TINT,
                  "N\u00B0 \u00E0 >12 chiffres raccourci (cl\u00E9 CNAS v\u00E9rifi\u00E9e)");
        }
        list->PopClipRect();
    }

    // 2. names, then their badges; names too long for what the badges leave
    // are cut with an ellipsis and shown whole in a tooltip
    {
        column_clip(1);
        const float left = origin.x + column_left(1);
        float names_end = left + kColumnWidth[1] - kCellEnd;
        if (e.paies_only) names_end -= 4 + badge_size(kPaiesOnly).x;
        if (e.no_cnas) names_end -= 4 + badge_size(kNoCnas).x;
        const std::string_view last = e.last_name.empty() ? e.matricule : e.last_name;
        const ImVec2 ls = text_size(last, 14);
        const ImVec2 fs = text_size(e.first_name, 14);
        float x = left;
        if (left + ls.x + 4 + fs.x <= names_end) {
            const auto name = [&](std::string_view s, ImVec2 ts) {
                const ImVec2 pos(x, centred(ts.y));
                paint_text(list, pos, s, 14, main);
                log_widget(false, s, pos, pos + ts, true);
                x += ts.x + 4;
            };
            // Two right-to-left names read from the right: the last name stands there.
            if (right_to_left(last) && right_to_left(e.first_name)) {
                name(e.first_name, fs);
                name(last, ls);
            } else {
                name(last, ls);
                name(e.first_name, fs);
            }
        } else {
            const std::string both =
                e.first_name.empty() ? std::string(last) : std::string(last) + " " + e.first_name;
            const ImVec2 bs = text_size(both, 14);
            ellipsis_text(ImVec2(left, centred(bs.y)), names_end, both, 14, main);
            x = std::min(left + bs.x, names_end) + 4;
        }
        if (e.paies_only) {
            badge(ImVec2(x, centred(badge_size(kPaiesOnly).y)), kPaiesOnly, WARN, WARN_TINT);
            x += badge_size(kPaiesOnly).x + 4;
        }
        if (e.no_cnas) badge(ImVec2(x, centred(badge_size(kNoCnas).y)), kNoCnas, MUTED, SUBTLE);
        list->PopClipRect();
    }

    // 3. function, centred in the column less 12 points on each side
    {
        const std::string shown = e.function.empty() ? "\u2014" : e.function;
        const float left = origin.x + column_left(2) + 12;
        const float right = origin.x + column_left(3) - 12;
        const ImVec2 ts = text_size(shown, 14);
        const float x = ts.x >= right - left ? left : std::round(left + (right - left - ts.x) / 2);
        ellipsis_text(ImVec2(x, centred(ts.y)), right, shown, 14, secondary);
    }

    // 4-7. quarters, right-aligned 12 points inside the column, each column
    // at its own one size
    for (std::size_t q = 0; q < 4; ++q) {
        const std::string shown = quarter_text(quarters[q]);
        const float right = origin.x + column_left(4 + q) - kQuarterInset;
        const ImRect drawn = paint_text_right(list, right, centred(0), shown, quarter_sizes[q],
                                              main, Family::Monospace);
        log_widget(false, shown, drawn.Min, drawn.Max, true);
    }

    // 8. actions, from the right end
    {
        const ReadingOrder left_to_right;
        float x = origin.x + column_left(7) + kColumnWidth[7] - 22;
        const float y = centred(22);
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        if (!excluded) {
            if (icon_btn("\u2715", MUTED, DANGER, DANGER_TINT, "Exclure de la d\u00E9claration")
                    .clicked) {
                app.excluded.insert(e.matricule);
            }
        } else if (icon_btn("\u21A9", ACCENT, ACCENT_STRONG, ACCENT_TINT,
                            "R\u00E9inclure dans la d\u00E9claration")
                       .clicked) {
            app.excluded.erase(e.matricule);
        }
        x -= 2 + 22;
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        if (icon_btn("\u270E", MUTED, ACCENT, ACCENT_TINT, "Modifier ce salari\u00E9").clicked) {
            app.open_edit(r);
        }
    }
}

// ---- toolbar and header ------------------------------------------------------------

// The search box: 12-point text, its own hint, a blue outline while focused.
void search_field(std::string& search) {
    constexpr const char* kHint = "Rechercher (nom, matricule, N\u00B0 SS)\u2026";
    ImGui::PushFont(font(Family::Proportional, 12));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 6));
    ImGui::PushStyleColor(ImGuiCol_Text, im(INK));
    ImGui::SetNextItemWidth(224);
    text_field("##search", search, 12, INK);
    const bool focused = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const KeyFocus key = focusable(ImGui::GetItemID(), ImRect(min, max), FocusKind::TextField);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopFont();
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (search.empty()) {
        const ImVec2 hs = text_size(kHint, 12);
        list->PushClipRect(min, max, true);
        paint_text(list, ImVec2(min.x + 10, min.y + (max.y - min.y - hs.y) / 2), kHint, 12,
                   tinted(MUTED, 180));
        list->PopClipRect();
    }
    if (hovered && !focused) paint_field_hover_border(list, min, max);
    if (focused) paint_border(list, min, max, im(ACCENT), 6);
    if (key.ring) paint_focus_ring(list, min, max, ImGui::GetStyle().FrameRounding);
    log_widget(true, kHint, min, max, true);
}

ImVec2 tool_btn_size(std::string_view label) {
    const ImVec2 t = text_size(label, 12);
    return ImVec2(t.x + 20, t.y + 10);
}

void toolbar(SalvboxApp& app, const RowSet& error_rows, float width) {
    FrameStyle bar;
    bar.fill = tinted(SUBTLE, 102);
    bar.radius = 11;
    bar.corners = ImDrawFlags_RoundCornersTop;
    bar.margin = Margin{12, 12, 8, 8};
    bar.width = width;
    frame(bar, [&] {
        std::vector<FlowItem> items;
        const float field_h = text_size("R", 12).y + 12;
        items.push_back({ImVec2(224, field_h), [&app] { search_field(app.search); }});
        if (!error_rows.empty()) {
            const std::string label = std::to_string(error_rows.size()) + " en erreur" +
                                      (app.only_errors ? " \u2014 filtr\u00E9" : "");
            items.push_back({tool_btn_size(label), [&app, label] {
                                 const bool on = app.only_errors;
                                 if (tool_btn(label, on ? DANGER : MUTED,
                                              on ? DANGER_TINT : SURFACE,
                                              on ? tinted(DANGER, 128) : LINE)) {
                                     app.only_errors = !app.only_errors;
                                 }
                             }});
        }
        if (!app.excluded.empty()) {
            const std::string label =
                std::to_string(app.excluded.size()) + " exclu(s) \u2014 r\u00E9tablir";
            items.push_back({tool_btn_size(label), [&app, label] {
                                 if (tool_btn(label, MUTED, SURFACE, LINE)) app.excluded.clear();
                             }});
        }
        flow(items, false);
    });
}

// The column titles over `width` points from `origin`, moved left by the
// body's sideways scroll so that they stay over their columns.
void header(ImVec2 origin, float width, float scroll_x) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(origin, origin + ImVec2(width, kHeaderHeight), true);
    const ImVec2 start(origin.x - scroll_x, origin.y);
    list->AddRectFilled(start, start + ImVec2(kRowWidth, kHeaderHeight), im(tinted(SUBTLE, 204)));
    for (std::size_t c = 0; c < kColumnTitle.size(); ++c) {
        const std::string title = upper_utf8(kColumnTitle[c]);
        if (title.empty()) continue;
        const ImVec2 ts = text_size(title, 10.5f, Family::Strong);
        const float left = start.x + column_left(c);
        const bool right_aligned = c >= 3 && c <= 6;
        const float x = right_aligned ? left + kColumnWidth[c] - 12 - ts.x : left + 12;
        const ImVec2 pos(x, start.y + std::round((kHeaderHeight - ts.y) / 2));
        paint_text(list, pos, title, 10.5f, MUTED, Family::Strong);
        log_widget(false, title, pos, pos + ts, true);
    }
    list->PopClipRect();
}

}  // namespace

// ---- table -------------------------------------------------------------------------

void employee_table(SalvboxApp& app, const RowSet& error_rows, const std::vector<std::size_t>& rows,
                    std::size_t row_cap) {
    if (!app.scan) return;
    const float width = std::min(available_width(), kRowWidth);
    // toolbar, header and body follow one another without spacing
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    toolbar(app, error_rows, width);
    // the header's place; it is painted once the body has taken its scroll
    const ImVec2 header_origin = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(ImVec2(width, kHeaderHeight), -1.0f);

    const std::size_t shown = std::min(rows.size(), row_cap);
    const std::string more = rows.size() > row_cap
                                 ? "\u2026 et " + std::to_string(rows.size() - row_cap) +
                                       " autres salari\u00E9s \u2014 utilisez la recherche"
                                 : std::string();
    const float footer_h = more.empty() ? 0 : text_size(more, 12).y + 16;
    const float content = static_cast<float>(shown) * kRowHeight + footer_h;
    // Each quarter column is drawn at one size, 12 points unless its widest
    // text over the whole scan would not fit between the column's left edge
    // and its right inset.
    const std::shared_ptr<const std::array<std::string, 4>> widest = app.widest_quarters();
    std::array<TextSize, 4> quarter_sizes;
    for (std::size_t q = 0; q < 4; ++q) {
        quarter_sizes[q] =
            fitting_size((*widest)[q], 12, kColumnWidth[3 + q] - kQuarterInset, Family::Monospace);
    }
    // Narrower than its columns (a narrow window), the body also scrolls
    // sideways, its scroll bar below the rows it shows.
    const float scrollbar = ScrollArea::kSidewaysBarHeight;
    const bool sideways = width - ScrollArea::kReserved < kColumnsWidth;
    float scroll_x = 0;
    {
        // The rows keep the header's width: the vertical scroll bar floats
        // over their last points, which hold no column.
        ScrollArea body("emp_table",
                        ImVec2(width, std::min(content, kBodyMaxHeight) + (sideways ? scrollbar : 0)),
                        sideways ? ImGuiWindowFlags_AlwaysHorizontalScrollbar : 0);
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const float inner_w = window->WorkRect.Max.x - window->DC.CursorPos.x;
        const float band_w = sideways ? kColumnsWidth : std::min(inner_w, kRowWidth);
        // Rows follow one another as bands of one height. Only those the body
        // shows are laid out and drawn, with the first and the last, which give
        // the body its extent, and the one whose NAS is being typed in, which
        // keeps its field; the others are where laying them out would put them.
        const ImVec2 start = window->DC.CursorPos;
        const float next_x =
            IM_FLOOR(window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x);
        const BandTops tops(start.y, kRowHeight, ImGui::GetStyle().ItemSpacing.y, shown);
        const auto [first, last] = tops.meeting(window->ClipRect.Min.y, window->ClipRect.Max.y);
        // where row r stands among those drawn; `shown` when it is not drawn
        const auto index_of = [&](std::size_t r) {
            return static_cast<std::size_t>(
                std::find(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown), r) -
                rows.begin());
        };
        const std::size_t typing = app.nas_draft ? index_of(app.nas_draft->row) : shown;
        // the keyboard going on from one inline NAS field to the next
        if (app.nas_move) {
            const SalvboxApp::NasMove move = *app.nas_move;
            app.nas_move.reset();
            if (const std::size_t from = index_of(move.from); from < shown) {
                for (std::size_t i = from + static_cast<std::size_t>(move.step); i < shown;
                     i += static_cast<std::size_t>(move.step)) {  // wraps below 0
                    if (has_nas_field(app, rows[i])) {
                        app.nas_focus = rows[i];
                        app.reveal_row = rows[i];
                        break;
                    }
                }
            }
        }
        const std::size_t focus_to = app.nas_focus ? index_of(*app.nas_focus) : shown;
        if (focus_to == shown) app.nas_focus.reset();
        // The row holding the keyboard focus and the two rows on either side
        // are drawn too, wherever they stand: Tab walks on from row to row;
        // so are the first row when Tab is about to enter the table and the
        // last when Shift+Tab is.
        const ImGuiID rows_span = window->GetID("rows");
        const FocusSide side = focus_side(rows_span);
        const ImGuiID keyboard_row = window->GetID("keyboard row");
        const int kept_row = window->StateStorage.GetInt(keyboard_row, -1);
        const std::size_t key_at =
            kept_row < 0 ? shown : index_of(static_cast<std::size_t>(kept_row));
        const auto near_key = [&](std::size_t i) {
            return key_at < shown && i + 2 >= key_at && i <= key_at + 2;
        };
        int key_seen = -1;
        const auto lay_out = [&](std::size_t i) {
            const std::size_t r = rows[i];
            const ImVec2 origin(i == 0 ? start.x : next_x, tops.top(i));
            if (i == typing || i == focus_to || near_key(i) ||
                (i == 0 && side == FocusSide::Before) ||
                (i + 1 == shown && side == FocusSide::After) ||
                ImGui::IsRectVisible(origin, origin + ImVec2(kRowWidth, kRowHeight))) {
                ImGui::SetCursorScreenPos(origin);
                ImGui::PushID(static_cast<int>(r));
                const FocusMark mark = focus_mark();
                draw_row(app, r, error_rows.contains(r), quarter_sizes, origin);
                if (focus_since(mark)) key_seen = static_cast<int>(r);
                ImGui::PopID();
            }
            end_band(origin, ImVec2(band_w, kRowHeight));
        };
        if (shown > 0) {
            std::vector<std::size_t> laid{0, shown - 1};
            for (std::size_t i = first; i < last; ++i) laid.push_back(i);
            if (typing < shown) laid.push_back(typing);
            if (focus_to < shown) laid.push_back(focus_to);
            if (key_at < shown) {
                for (std::size_t i = key_at - std::min<std::size_t>(key_at, 2);
                     i < shown && i <= key_at + 2; ++i) {
                    laid.push_back(i);
                }
            }
            std::sort(laid.begin(), laid.end());
            laid.erase(std::unique(laid.begin(), laid.end()), laid.end());
            const FocusSpan span(rows_span);
            for (const std::size_t i : laid) lay_out(i);  // in order: the last leaves the cursor
        }
        window->StateStorage.SetInt(keyboard_row, key_seen);
        // a focused finding: its row, from its start, comes into view in the
        // body and in the page, once the page has settled
        if (app.reveal_row) {
            if (const std::size_t i = index_of(*app.reveal_row); i < shown) {
                const ImVec2 top(start.x, tops.top(i));
                ImGui::ScrollToBringRectIntoView(
                    window, ImRect(top, top + ImVec2(column_left(2), kRowHeight)));
            }
            if (app.page_anim >= 1) app.reveal_row.reset();
        }
        if (!more.empty()) {
            FrameStyle footer;
            footer.fill = tinted(SUBTLE, 128);
            footer.radius = 11;
            footer.corners = ImDrawFlags_RoundCornersBottom;
            footer.margin = Margin{12, 12, 8, 8};
            footer.width = std::max(band_w, 1.0f);
            frame(footer, [&] { text(more, 12, MUTED); });
        }
        scroll_x = window->Scroll.x;
    }
    header(header_origin, width, scroll_x);
    ImGui::PopStyleVar();
}

}  // namespace salvane
