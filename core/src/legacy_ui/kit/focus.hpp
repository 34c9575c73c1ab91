// The keyboard focus of the kit's widgets: Tab and Shift+Tab walk every
// focusable widget of the page (of the modal dialog alone while one is open)
// in reading order, Enter and Space on the focused widget act as a click on
// it, and a ring shows where the focus stands once the keyboard is in use
// (a click hides it again). The focus lives in the toolkit's context, held
// by the widget's identity; each widget registers itself as it is drawn.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>

namespace salvane {

enum class FocusKind {
    Button,     // Enter or Space clicks it
    TextField,  // Tab into it or Enter on it starts the editing
};

// What the keyboard focus asks of one widget in this frame.
struct KeyFocus {
    bool focused = false;  // the widget holds the keyboard focus
    bool ring = false;     // its focus ring is to be painted (paint_focus_ring)
    bool pressed = false;  // Enter or Space reached it: act as on a click
};

// Registers the widget `id` of the current window, drawn at `rect`, as the
// next in the focus order, and tells what the focus asks of it. Call it for
// every focusable widget drawn, whether or not its window clips it away, and
// only while the widget can act (a disabled button is not focusable). A
// widget in use (pressed, or a text field being edited) takes the focus; a
// text field given the focus is made active by the kit itself.
KeyFocus focusable(ImGuiID id, const ImRect& rect, FocusKind kind = FocusKind::Button);

// The focus ring around a widget drawn from `min` to `max` with corner
// radius `radius`, the text fields' ring on the rectangle grown by 2 points
// (radius + 1): a band 3 points wide in ACCENT at opacity 38/255, and in its
// middle a 1-point ACCENT line, which stays apart from an ACCENT fill.
void paint_focus_ring(ImDrawList* list, ImVec2 min, ImVec2 max, float radius);

// The widgets registered while a ReadingOrder lives take their place in the
// focus order from left to right, whatever order they were drawn in (a
// table row's actions are drawn from its right end).
class ReadingOrder {
public:
    ReadingOrder();
    ~ReadingOrder();
    ReadingOrder(const ReadingOrder&) = delete;
    ReadingOrder& operator=(const ReadingOrder&) = delete;

private:
    std::size_t first_ = 0;
};

// For lists that lay out only the rows they show, so that they lay out the
// rows Tab is about to reach. A FocusSpan gathers the widgets a list
// registers while it lives, under the list's identity; focus_side tells
// where the focus stood at the end of the last frame with respect to them:
// on the widget right before them (Tab enters at the first row), among them,
// or on the widget right after them (Shift+Tab enters at the last row).
enum class FocusSide { Away, Before, Inside, After };
FocusSide focus_side(ImGuiID span);
class FocusSpan {
public:
    explicit FocusSpan(ImGuiID span);
    ~FocusSpan();
    FocusSpan(const FocusSpan&) = delete;
    FocusSpan& operator=(const FocusSpan&) = delete;

private:
    ImGuiID id_ = 0;
    std::size_t first_ = 0;
};

// Whether the focused widget was among those registered since `focus_mark`
// was taken: the list keeps that row, and the rows beside it, laid out.
struct FocusMark {
    std::size_t registered = 0;
};
FocusMark focus_mark();
bool focus_since(FocusMark mark);

// A new page is shown: the focus goes to its first focusable widget in view
// once the page has moved up by `rise` points, where its entrance ends.
void focus_new_page(float rise = 0);

}  // namespace salvane
