// The application shell: the theme, the frame (drain, animations, header,
// footer, central scroll area with its 1024-point column, red banner, cards of
// the current step) and the state's construction.
//
// Sections: theme · construction · frame · header and footer · central area.
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "kit/focus.hpp"
#include "kit/layout.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/texts.hpp"
#include "kit/widgets.hpp"
#include "platform/memory.hpp"
#include "screens/salvbox_app.hpp"

namespace salvane {

namespace {

constexpr float kHeaderBand = 976;  // width of the header and footer content band
constexpr float kColumn = 1024;     // width of the page column
constexpr Color kSeparator = Color{190, 190, 190, 255};

// Gaps are kept on a 1/32-point grid.
float snap(float v) { return std::round(v * 32.0f) / 32.0f; }

// A banner across the column: its lines at 14 points in `ink`, on `tint`,
// followed by the gap before what comes next.
void banner(const std::vector<std::string>& lines, Color ink, Color tint, float width) {
    FrameStyle style;
    style.fill = tint;
    style.border_width = 1;
    style.border = tinted(ink, 102);
    style.radius = 12;
    style.margin = margin_all(16);
    style.width = width;
    frame(style, [&] {
        for (const std::string& line : lines) text(line, 14, ink, Family::Proportional, true);
    });
    gap(24);
}

FrameStyle card_style(float width) {
    FrameStyle s;
    s.fill = SURFACE;
    s.border_width = 1;
    s.border = LINE;
    s.radius = 12;
    s.margin = margin_all(24);
    s.shadow = Shadow{};
    s.width = width;
    return s;
}

// Header band height: margins 14 + 14 around the 24-point step row.
constexpr float kHeaderHeight = 14 + 24 + 14;
constexpr float kFooterMarginV = 12;

}  // namespace

// ---- theme -------------------------------------------------------------------

void apply_theme(ImGuiStyle& style) {
    ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    const auto v = [](Color col) { return ImGui::ColorConvertU32ToFloat4(im(col)); };
    c[ImGuiCol_Text] = v(INK);
    c[ImGuiCol_WindowBg] = v(CANVAS);
    c[ImGuiCol_ChildBg] = v(CANVAS);
    c[ImGuiCol_PopupBg] = v(SURFACE);
    c[ImGuiCol_Border] = v(LINE);
    c[ImGuiCol_FrameBg] = v(SURFACE);
    c[ImGuiCol_FrameBgHovered] = v(SURFACE);
    c[ImGuiCol_FrameBgActive] = v(SURFACE);
    c[ImGuiCol_Button] = v(SURFACE);
    c[ImGuiCol_ButtonHovered] = v(ACCENT_TINT);
    c[ImGuiCol_ButtonActive] = v(ACCENT_TINT);
    c[ImGuiCol_Header] = v(ACCENT_TINT);
    c[ImGuiCol_HeaderHovered] = v(ACCENT_TINT);
    c[ImGuiCol_HeaderActive] = v(ACCENT_TINT);
    c[ImGuiCol_TextSelectedBg] = v(SELECTION);
    c[ImGuiCol_NavHighlight] = v(ACCENT);
    c[ImGuiCol_TableRowBgAlt] = v(CANVAS);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ModalWindowDimBg] = v(tinted(INK, 102));

    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0;
    style.ChildBorderSize = 0;
    style.PopupBorderSize = 1;
    style.FrameBorderSize = 1;
    style.FrameRounding = 8;
    style.ChildRounding = 0;
    style.PopupRounding = 8;
    style.GrabRounding = 8;
    style.WindowRounding = 0;
    style.ItemSpacing = ImVec2(10, 8);
    style.ItemInnerSpacing = ImVec2(10, 8);
    style.FramePadding = ImVec2(14, 8);
    style.ScrollbarSize = 8;
    style.ScrollbarRounding = 4;
    style.AntiAliasedLinesUseTex = false;
}

// ---- construction --------------------------------------------------------------

SalvboxApp::SalvboxApp(std::unique_ptr<Dialogs> dialogs, ScanFunction scanner)
    : dialogs_(std::move(dialogs)), scanner_(std::move(scanner)) {
    if (!scanner_) {
        scanner_ = scan_folder_fr;
    }
}

// ---- frame -------------------------------------------------------------------

// How far below its place the page stands as it comes in: an ease-out cubic
// slide of 10 points.
float SalvboxApp::page_offset() const { return 10 * std::pow(1 - page_anim, 3.0f); }

void SalvboxApp::update() {
    repaint_requested = false;
    const bool was_busy = scan_rx.has_value();
    drain_scan();
    if (was_busy && !scan_rx) scan_memory_to_release_ = true;
    // Any way back to the folder step from a folder of the batch leads to
    // its folders page, the folder's decisions kept.
    if (step == Step::Folder && batch && batch->open) close_batch_row();
    settle_nas_draft();
    forget_outdated_save();
    const bool busy = scan_rx.has_value();

    const float dt = std::clamp(ImGui::GetIO().DeltaTime, 0.0f, 0.1f);
    pulse = std::fmod(pulse + dt, 1.0f);
    if (progress) {
        const float target = std::min(static_cast<float>(progress->percent), 100.0f);
        shown_percent += std::min(dt / 0.3f, 1.0f) * (target - shown_percent);
    }
    if (step != anim_step) {
        // Each page opens at its top, the preview and a batch's folders page
        // where they were left.
        if (anim_step == Step::Preview) preview_scroll = central_scroll_;
        page_scroll_ = step == Step::Preview                  ? preview_scroll
                       : step == Step::Folder && batch.has_value() ? folders_scroll
                                                                   : 0.0f;
        anim_step = step;
        page_anim = std::min(4 * dt, 1.0f);
        repaint_requested = true;
        // the keyboard starts again from the page's first widget in view
        focus_new_page(page_offset());
    } else if (page_anim < 1) {
        page_anim = std::min(page_anim + 4 * dt, 1.0f);
        repaint_requested = true;
    }
    if (busy) repaint_requested = true;

    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    constexpr ImGuiWindowFlags kRoot =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground |
        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("salvane", nullptr, kRoot);
    scroll_with_wheel();  // before the scroll areas lay out their content
    draw_header();
    const float footer_height =
        2 * kFooterMarginV + text_size("SALVANE", 12).y + 1;  // + its separator
    const float central_top = kHeaderHeight + 1;
    // The footer's separator is a 1-point line along its top: on a whole
    // pixel it stays one sharp row of pixels instead of two blurred ones.
    const float pixels = std::max(io.DisplayFramebufferScale.y, 1.0f);
    const float footer_top =
        std::max(std::floor((io.DisplaySize.y - footer_height) * pixels) / pixels, central_top);
    const float central_height = footer_top - central_top;
    // The central area's canvas is painted once its cards are laid out, yet
    // under what the toolkit draws for the scroll area in this window's list
    // (its scroll bar): the list is split in two channels, the canvas in the first.
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawListSplitter under;
    under.Split(list, 2);
    under.SetCurrentChannel(list, 1);
    const Canvas canvas = draw_central(central_top, central_height);
    under.SetCurrentChannel(list, 0);
    paint_canvas(canvas);
    under.SetCurrentChannel(list, 1);
    draw_footer(central_top + central_height);
    under.Merge(list);
    draw_dialog();
    ImGui::End();
    // A scan that ended has freed what it held on its thread, the result it
    // replaced went as it landed, and the values made from that result in the
    // frames that drew the new one. The allocator would keep their pages,
    // resident, among the blocks still in use: they go back to the system
    // once the page has settled, not while it slides in (giving them back
    // takes up to tens of milliseconds after a large folder).
    if (scan_memory_to_release_ && page_anim >= 1) {
        scan_memory_to_release_ = false;
        platform::release_free_memory();
    }
}

// ---- header and footer -------------------------------------------------------

void SalvboxApp::draw_header() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* list = window->DrawList;
    const float width = ImGui::GetIO().DisplaySize.x;
    const ImVec2 min(0, 0), max(width, kHeaderHeight);
    list->AddRectFilled(min, max, im(SURFACE));
    paint_border(list, min, max, im(LINE), 0);
    paint_rule(list, 0, width, kHeaderHeight, im(kSeparator));

    const float inner_w = std::max(width - 48, 0.0f);
    const float m = snap(std::max(inner_w - kHeaderBand, 0.0f) / 2);
    const float row_top = 14, row_h = 24;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const auto centred = [&](float h) { return row_top + snap((row_h - h) / 2); };

    float x = 24 + m;
    const ImVec2 logo = text_size("SALVANE", 16);
    ImGui::SetCursorScreenPos(ImVec2(x, centred(logo.y)));
    text("SALVANE", 16, INK);
    x += logo.x + spacing;

    const auto badge = [&](const char* label, Color color, const FrameStyle& style) {
        const ImVec2 ls = text_size(label, 10);
        const float h = ls.y + style.margin.top + style.margin.bottom;
        ImGui::SetCursorScreenPos(ImVec2(x, centred(h)));
        frame(style, [&] { text(label, 10, color); });
        x += ls.x + style.margin.left + style.margin.right + spacing;
    };
    FrameStyle by;
    by.border_width = 1;
    by.border = LINE;
    by.radius = 6;
    by.margin = Margin{6, 6, 2, 2};
    badge("by morvel", MUTED, by);
    FrameStyle offline;
    offline.fill = ACCENT_TINT;
    offline.radius = 10;
    offline.margin = Margin{8, 8, 2, 2};
    badge("Hors ligne \u00B7 donn\u00E9es locales", ACCENT_STRONG, offline);

    static constexpr const char* kSteps[] = {"Dossier de paie", "Aper\u00E7u", "Export"};
    float steps_w = 0;
    for (int i = 0; i < 3; ++i) steps_w += step_dot_width(i, kSteps[i]) + (i < 2 ? spacing : 0);
    float sx = std::max(width - 24 - m - steps_w, x);
    for (int i = 0; i < 3; ++i) {
        ImGui::SetCursorScreenPos(ImVec2(sx, row_top));
        step_dot(i, kSteps[i], static_cast<int>(step));
        sx += step_dot_width(i, kSteps[i]) + spacing;
    }
}

void SalvboxApp::draw_footer(float top) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float width = ImGui::GetIO().DisplaySize.x;
    paint_rule(list, 0, width, top, im(kSeparator));
    const float inner_w = std::max(width - 48, 0.0f);
    const float m = snap(std::max(inner_w - kHeaderBand, 0.0f) / 2);
    ImGui::SetCursorScreenPos(ImVec2(24 + m, top + 1 + kFooterMarginV));
    text(
        "SALVANE \u2014 un produit morvel \u00B7 Fonctionne hors ligne \u2014 vos donn\u00E9es de "
        "paie restent sur ce poste.",
        12, MUTED);
}

// ---- central area --------------------------------------------------------------

SalvboxApp::Canvas SalvboxApp::draw_central(float top, float height) {
    const float width = ImGui::GetIO().DisplaySize.x;
    ImGui::SetCursorScreenPos(ImVec2(0, top));
    // The canvas is painted by paint_canvas, where the cards do not hide it.
    // The column is centred in the width the scroll area leaves its content,
    // which is the same whether or not its bar shows: the column stays put
    // from one step to the next.
    Canvas canvas;
    {
        ScrollArea scroll_area("central", ImVec2(width, height), 0, page_scroll_);
        page_scroll_.reset();
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        central_scroll_ = window->Scroll.y;
        canvas.area =
            ImRect(window->Pos + ImVec2(0, window->TitleBarHeight()), window->Pos + window->Size);
        canvas.cards_clip = window->InnerClipRect;
        const float w = window->WorkRect.Max.x - window->WorkRect.Min.x;
        const float m = snap(std::max(w - kColumn, 0.0f) / 2);
        const float left = window->WorkRect.Min.x + m;
        const float column = std::min(w, kColumn);
        RegionScope region(left, left + column);
        gap(snap(32 + page_offset()));
        if (error) banner({*error}, DANGER, DANGER_TINT, column);
        canvas.cards = draw_page();
    }
    return canvas;
}

std::vector<ImRect> SalvboxApp::draw_page() {
    const float column = available_width();
    std::vector<ImRect> cards;
    switch (step) {
        case Step::Folder:
            cards.push_back(frame(card_style(column), [&] { step_folder(scan_rx.has_value()); }));
            break;
        case Step::Preview:
            // What makes the figures doubtful comes before them.
            if (scan && !scan->alerts.empty()) {
                std::vector<std::string> lines;
                for (const std::string& alert : scan->alerts) lines.push_back("\u26A0 " + alert);
                banner(lines, WARN, WARN_TINT, column);
            }
            cards.push_back(frame(card_style(column), [&] { step_preview_employer(); }));
            gap(24);
            cards.push_back(frame(card_style(column), [&] { step_preview_declaration(); }));
            break;
        case Step::Export:
            cards.push_back(frame(card_style(column), [&] { step_export(); }));
            break;
    }
    return cards;
}

void SalvboxApp::paint_canvas(const Canvas& canvas) {
    // What the scroll area's own background filled (the toolkit draws it in
    // this window's list), leaving out the insides of the cards: their
    // corners' radius and two points in from their edges, where their opaque
    // fill covers every pixel the scroll area shows. The bands and strips
    // around them meet edge to edge.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImRect& area = canvas.area;
    const auto fill = [list](ImVec2 min, ImVec2 max) { list->AddRectFilled(min, max, im(CANVAS)); };
    // The header's rule ends on a pixel boundary and the area may start
    // inside the next row of pixels: that row is the canvas's too, not left
    // to the window's clear colour.
    const float scale = pixels_per_point();
    const float first_row = std::floor(area.Min.y * scale) / scale;
    if (first_row < area.Min.y) {
        fill(ImVec2(area.Min.x, first_row), ImVec2(area.Max.x, first_row + 1 / scale));
    }
    const float inset = card_style(0).radius + 2;
    float y = area.Min.y;  // painted down to here
    for (const ImRect& card : canvas.cards) {
        ImRect inside(std::ceil(card.Min.x + inset), std::ceil(card.Min.y + inset),
                      std::floor(card.Max.x - inset), std::floor(card.Max.y - inset));
        inside.ClipWithFull(canvas.cards_clip);
        inside.ClipWithFull(ImRect(area.Min.x, y, area.Max.x, area.Max.y));
        if (inside.Min.x >= inside.Max.x || inside.Min.y >= inside.Max.y) continue;
        if (inside.Min.y > y) fill(ImVec2(area.Min.x, y), ImVec2(area.Max.x, inside.Min.y));
        if (inside.Min.x > area.Min.x) {
            fill(ImVec2(area.Min.x, inside.Min.y), ImVec2(inside.Min.x, inside.Max.y));
        }
        if (inside.Max.x < area.Max.x) {
            fill(ImVec2(inside.Max.x, inside.Min.y), ImVec2(area.Max.x, inside.Max.y));
        }
        y = inside.Max.y;
    }
    if (y < area.Max.y) fill(ImVec2(area.Min.x, y), area.Max);
}

}  // namespace salvane
