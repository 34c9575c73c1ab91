// The window on the screens users have: laptops and office screens at 100 to
// 200 %, and the window's minimum size. On each, with the mouse alone: the
// edit dialog is corrected and saved, the export page opens at its top from
// the bottom of the preview and the way back returns there, the wheel moves
// the page from over a list at its end, a warning past the twelfth is
// reached and clicked, and the table's row buttons are reached sideways.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>

#include "kit/palette.hpp"
#include "system/window_size.hpp"
#include "text.hpp"
#include "ui_harness.hpp"
#include "validate.hpp"

namespace salvane {
namespace {

using testing::Harness;

constexpr const char* kSaveEdit = "Enregistrer les modifications";
constexpr const char* kContinue = "Continuer vers l'export \u2192";
constexpr const char* kFunctionHint = "ex. CHAUFFEUR, INGENIEUR...";
constexpr int kEmployees = 40;

std::string nas_of(int i) {
    const std::string base = "85" + std::to_string(10000000 + i);
    const unsigned key = compute_cnas_key(base).value_or(0);
    return base + (key < 10 ? "0" : "") + std::to_string(key);
}

// Employees NOM1000… paid under the minimum wage in the first quarter of
// 2024: one warning each, and no error.
ScanResult underpaid_employees() {
    ScanResult scan;
    for (int i = 0; i < kEmployees; ++i) {
        EmployeeScan e;
        e.matricule = "M" + std::to_string(1000 + i);
        e.last_name = "NOM" + std::to_string(1000 + i);
        e.first_name = "PRENOM";
        e.nas = nas_of(i);
        e.birth_date = "1985-04-15";
        e.hire_date = "2015-01-01";
        e.function = "AGENT";
        e.years[2024][0] = QuarterAgg{300'000, 3};
        scan.employees.push_back(e);
    }
    scan.years = {2024};
    scan.company = ScanCompany{"1612345678", "SARL ATLAS", "ALGER", "1601"};
    return scan;
}

// The window's client area in points on a screen of `width` × `height` pixels
// at `scale`, a 40-pixel task bar at the bottom, as the window first opens.
ImVec2 client_points(int width, int height, float scale) {
    const auto px = [scale](float points) { return static_cast<int>(std::lround(points * scale)); };
    const Frame frame{px(8), px(31), px(8), px(8)};
    const Placement p =
        first_placement(Rect{0, 0, width, height - 40}, scale, frame, {1100, 780}, {940, 600});
    return ImVec2(static_cast<float>(p.client.width) / scale,
                  static_cast<float>(p.client.height) / scale);
}

// The scroll area whose name ends with `part` and an identity ("/central_"),
// not one within it.
ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        const std::string_view name(w->Name);
        const std::size_t at = name.find(part);
        if (at != std::string_view::npos &&
            name.find('/', at + part.size()) == std::string_view::npos) {
            return w;
        }
    }
    return nullptr;
}

ImVec2 centre(const LoggedWidget& w) { return (w.min + w.max) * 0.5f; }

// Turns the wheel by `notches` (negative: down) with the pointer at `at`,
// one notch a frame, as a user does.
void wheel(Harness& h, ImVec2 at, int notches, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    h.frame();
    for (int i = 0; i < std::abs(notches); ++i) {
        io.KeyShift = shift;
        io.MouseWheel = notches < 0 ? -1.0f : 1.0f;
        h.frame();
    }
    io.KeyShift = false;
    h.idle(2);
}

// Whether the widget lies whole inside the central area (between the header
// and the footer) of a window `display` tall.
bool in_page(const LoggedWidget* w, ImVec2 display) {
    const ImGuiWindow* page = window_named("/central_");
    return w != nullptr && page != nullptr && w->min.y >= page->Pos.y &&
           w->max.y <= page->Pos.y + page->Size.y && w->max.y <= display.y;
}

// Wheels the page down, the pointer at the page's left margin (over no
// list), until `label` lies whole in view; false when it never does.
bool wheel_page_to(Harness& h, const char* label, ImVec2 display, int nth = 0) {
    for (int i = 0; i < 200; ++i) {
        h.frame();
        if (in_page(h.find(label, nth), display)) return true;
        const ImGuiWindow* page = window_named("/central_");
        if (page == nullptr) return false;
        wheel(h, ImVec2(page->Pos.x + 2, page->Pos.y + page->Size.y / 2), -1);
    }
    return false;
}

bool any_button_in_page(const Harness& h, ImVec2 display) {
    return std::any_of(h.log().frame.begin(), h.log().frame.end(), [&](const LoggedWidget& w) {
        return w.kind == LoggedWidget::Kind::Button && in_page(&w, display);
    });
}

struct Screen {
    const char* name;
    int width, height;
    float scale;
};
// (by its name: the toolkit of the tests would print its bytes, padding included)
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class ScreenSizes : public ::testing::TestWithParam<Screen> {
protected:
    ImVec2 display() const {
        const Screen& s = GetParam();
        return s.width == 0 ? ImVec2(940, 600) : client_points(s.width, s.height, s.scale);
    }
};

TEST_P(ScreenSizes, TheDialogsFooterStaysInViewAndTheBodyScrollsToItsLastField) {
    Harness h({}, display(), GetParam().scale);
    h.deliver(underpaid_employees());
    h.app().open_edit(3);
    h.idle();
    const ImVec2 d = display();
    const LoggedWidget* title = h.find("Modifier la fiche salari\u00E9");
    const LoggedWidget* save = h.find(kSaveEdit);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_GE(title->min.y, 0);
    EXPECT_LE(save->max.y, d.y) << "the save button inside the window";

    const float body_top = title->max.y;
    const float footer_top = save->min.y - 14;
    const auto in_body = [&](const LoggedWidget* w) {
        return w != nullptr && w->min.y >= body_top && w->max.y <= footer_top;
    };

    // Tab from field to field brings each into view, the last one too
    // (the first Tab shows where the focus stands, on the first field)
    for (int i = 0; i < 7; ++i) h.key(ImGuiKey_Tab);
    const LoggedWidget* field = h.find(kFunctionHint);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(h.log().focus.has_value());
    EXPECT_TRUE(ImRect(h.log().focus->min, h.log().focus->max)
                    .Contains(ImRect(field->min, field->max)))
        << "the focus on the last field";
    EXPECT_TRUE(in_body(field)) << "the focused field scrolled into view";
    h.press(ImGuiKey_Escape);
    h.idle();
    ASSERT_FALSE(h.app().edit.has_value());
    h.app().open_edit(3);
    h.idle();

    // the last field, brought into view with the wheel over the dialog's body
    wheel(h, ImVec2(d.x / 2, (body_top + footer_top) / 2), -30);
    EXPECT_TRUE(in_body(h.find(kFunctionHint)));
    h.click(kFunctionHint);
    h.type("GERANT");
    h.click(kSaveEdit);
    EXPECT_FALSE(h.app().edit.has_value());
    ASSERT_TRUE(h.app().fixes.contains("M1003"));
    EXPECT_NE(h.app().fixes.at("M1003").function->find("GERANT"), std::string::npos);
}

TEST_P(ScreenSizes, EachStepOpensAtItsTopAndThePreviewWhereItWasLeft) {
    Harness h({}, display(), GetParam().scale);
    h.deliver(underpaid_employees());
    const ImVec2 d = display();
    ASSERT_TRUE(wheel_page_to(h, kContinue, d)) << "the preview's end is reached";
    h.click(kContinue);
    h.idle();
    ASSERT_EQ(h.app().step, Step::Export);
    EXPECT_TRUE(in_page(h.find("Exporter le pack"), d)) << "the export page from its top";
    const LoggedWidget* focused = h.focused();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(in_page(focused, d) || !any_button_in_page(h, d))
        << "the focused widget in view, when the view shows one";

    ASSERT_TRUE(wheel_page_to(h, "\u2190 Retour", d));
    h.click("\u2190 Retour");
    h.idle();
    ASSERT_EQ(h.app().step, Step::Preview);
    EXPECT_TRUE(in_page(h.find(kContinue), d)) << "back where the preview was left";
    focused = h.focused();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(in_page(focused, d)) << "the focused widget in view";
}

TEST_P(ScreenSizes, TheWheelOverAListAtItsEndMovesThePage) {
    Harness h({}, display(), GetParam().scale);
    h.deliver(underpaid_employees());
    const ImVec2 d = display();
    // the pointer over the warnings' rows (the page brought there first)
    const std::string row = "\u26A0  T1 : salaire mensuel moyen sous le SNMG";
    const LoggedWidget* message = nullptr;
    for (const LoggedWidget& w : h.log().frame) {
        if (w.label.starts_with(row)) message = &w;
    }
    ASSERT_NE(message, nullptr) << "a warning about the minimum wage";
    const std::string label = message->label;
    ASSERT_TRUE(wheel_page_to(h, label.c_str(), d));
    ImGuiWindow* list = window_named("/Avertissements_");
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->ScrollMax.y, 0) << "the box scrolls";
    // the pointer moved there from where the page was wheeled: the wheel
    // goes first to what is under it, the box, and the page moves only once
    // the box is at its end
    const ImGuiWindow* page = window_named("/central_");
    const ImVec2 over = centre(*h.find(label));
    int page_moves = 0;
    for (int i = 0; i < 60; ++i) {
        const float list_end = list->ScrollMax.y;
        const float page_before = page->Scroll.y;
        wheel(h, over, -1);
        if (page->Scroll.y != page_before && ++page_moves == 1) {
            EXPECT_GE(list->Scroll.y + 1, list_end) << "the page moved before the box's end";
        }
    }
    EXPECT_GT(list->Scroll.y, 0) << "the box took the wheel first";
    EXPECT_GT(page_moves, 0);
    // the table the page brought under the pointer was left alone: the turn
    // of the wheel stayed with the page, at its end too
    const ImGuiWindow* table = window_named("/emp_table_");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Scroll.y, 0);
    EXPECT_TRUE(in_page(h.find(kContinue), d)) << "then the page, to the end of the preview";
}

TEST_P(ScreenSizes, AWarningPastTheTwelfthIsReachedAndClicked) {
    Harness h({}, display(), GetParam().scale);
    h.deliver(underpaid_employees());
    const ImVec2 d = display();
    const std::size_t warnings = h.app().issues().warnings.size();
    ASSERT_GT(warnings, 12u);
    const std::string more = "Afficher les " + grouped_digits(warnings) + " avertissements";
    ASSERT_TRUE(wheel_page_to(h, more.c_str(), d));
    h.click(more);
    ASSERT_TRUE(h.app().all_warnings);
    ASSERT_TRUE(wheel_page_to(h, "Afficher les 12 premiers seulement", d));

    // the box's last row, brought up with the wheel over what the page
    // shows of the box, until the row is whole in sight
    ImGuiWindow* list = window_named("/Avertissements_");
    ASSERT_NE(list, nullptr);
    const std::string name = "NOM" + std::to_string(1000 + kEmployees - 1);
    const std::string badge_label =
        name + " PRENOM \u00B7 M" + std::to_string(1000 + kEmployees - 1);
    const auto in_sight = [&] {
        const LoggedWidget* b = h.find(badge_label);
        return b != nullptr && list->InnerClipRect.Contains(ImRect(b->min, b->max));
    };
    for (int i = 0; i < 100 && !in_sight(); ++i) {
        const ImRect seen = list->InnerClipRect;
        ASSERT_LT(seen.Min.y, seen.Max.y) << "the box in view";
        wheel(h, ImVec2(seen.Min.x + 20, (seen.Min.y + seen.Max.y) / 2), -1);
    }
    ASSERT_TRUE(in_sight());
    const LoggedWidget* badge = h.find(badge_label);
    // its message, on the same line, focuses the table on that employee
    const LoggedWidget* message = nullptr;
    for (const LoggedWidget& w : h.log().frame) {
        if (w.label.starts_with("\u26A0  ") && std::abs(centre(w).y - centre(*badge).y) < 4) {
            message = &w;
        }
    }
    ASSERT_NE(message, nullptr);
    h.click_at(centre(*message));
    EXPECT_EQ(h.app().search, name + " PRENOM");
}

TEST_P(ScreenSizes, TheRowButtonsAreReachedSideways) {
    Harness h({}, display(), GetParam().scale);
    h.deliver(underpaid_employees());
    const ImVec2 d = display();
    ASSERT_TRUE(wheel_page_to(h, "NOM1000", d));
    ImGuiWindow* body = window_named("/emp_table_");
    ASSERT_NE(body, nullptr);
    // Shift and the wheel over the rows, until the first row's ✎ is in view
    const ImVec2 over = centre(*h.find("NOM1000"));
    for (int i = 0; i < 40; ++i) {
        const LoggedWidget* edit = h.find("\u270E");
        if (edit != nullptr && edit->max.x <= body->Pos.x + body->Size.x && edit->max.x <= d.x) {
            break;
        }
        wheel(h, over, -1, true);
    }
    const LoggedWidget* edit = h.find("\u270E");
    ASSERT_NE(edit, nullptr);
    EXPECT_LE(edit->max.x, std::min(body->Pos.x + body->Size.x, d.x));
    h.click("\u270E");
    ASSERT_TRUE(h.app().edit.has_value());
    EXPECT_EQ(h.app().edit->matricule, "M1000");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenSizes,
    ::testing::Values(Screen{"laptop_1280x720_100", 1280, 720, 1.0f},
                      Screen{"laptop_1280x720_125", 1280, 720, 1.25f},
                      Screen{"laptop_1280x720_150", 1280, 720, 1.5f},
                      Screen{"laptop_1280x720_200", 1280, 720, 2.0f},
                      Screen{"laptop_1366x768_100", 1366, 768, 1.0f},
                      Screen{"laptop_1366x768_125", 1366, 768, 1.25f},
                      Screen{"laptop_1366x768_150", 1366, 768, 1.5f},
                      Screen{"laptop_1366x768_200", 1366, 768, 2.0f},
                      Screen{"office_1920x1080_100", 1920, 1080, 1.0f},
                      Screen{"office_1920x1080_125", 1920, 1080, 1.25f},
                      Screen{"office_1920x1080_150", 1920, 1080, 1.5f},
                      Screen{"office_1920x1080_200", 1920, 1080, 2.0f},
                      Screen{"minimum_window", 0, 0, 1.0f}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

// The selection's fill and the focus's ring stand out from what they are
// drawn on (3:1 at least, as asked of what shows a state), and text on the
// selection stays readable (4.5:1).
double luminance(Color c) {
    const auto channel = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(Color a, Color b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, SelectionAndFocusStandOutFromWhatTheyAreDrawnOn) {
    EXPECT_GE(contrast(SELECTION, SURFACE), 3.0);
    EXPECT_GE(contrast(INK, SELECTION), 4.5);
    for (const Color under : {SURFACE, CANVAS, ACCENT_TINT, DANGER_TINT, WARN_TINT, SUBTLE}) {
        EXPECT_GE(contrast(ACCENT, under), 3.0);
    }
}

}  // namespace
}  // namespace salvane
