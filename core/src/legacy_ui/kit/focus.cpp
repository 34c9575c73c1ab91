// The keyboard focus: its state, attached to the toolkit's context through
// the context's hooks (created with the first widget that registers, freed
// with the context), the keys read once the toolkit has started a frame, the
// widgets registered while the frame is drawn, and the focus's move once
// every widget of the frame is known.
//
// The toolkit's own keyboard navigation is not used: in this version its
// Tab reaches text fields only, within one window (the page is several
// nested scrolling areas), and it would activate buttons with Space only.
// Its Tab request is withdrawn each frame; a text field made active by the
// focus goes through the toolkit's activation request, as its own Tab does.
//
// Sections: state · keys of the frame · moving the focus · registering and the
// lists (API).
#include "kit/focus.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "kit/palette.hpp"
#include "kit/pixel_grid.hpp"
#include "kit/widget_log.hpp"

namespace salvane {

namespace {

// ---- state ---------------------------------------------------------------------

struct Entry {
    ImGuiID id = 0;
    ImRect rect;
    FocusKind kind = FocusKind::Button;
    ImGuiWindow* window = nullptr;
};

// Where the focus stood: the widget, its place among the widgets it could be
// given to, its window and where in that window it stood, to find a
// neighbour once it is gone.
struct Place {
    ImGuiID id = 0;
    std::size_t index = 0;
    ImGuiID window = 0;
    ImVec2 in_window;
};

// The widgets a list registered: [first, last) of the frame's order.
struct Span {
    ImGuiID id = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

struct FocusState {
    Place focus;
    bool ring = false;       // the keyboard was used since the last click
    bool page_start = true;  // the focus goes to the page's first widget
    float page_rise = 0;     // how far up the new page still moves as it comes in
    // The kit placed the focus (a new page, a dialog opened with a click) and
    // nothing has shown it since: the first Tab shows it where it stands, as
    // on a page where nothing had the focus yet.
    bool unseen = false;
    ImGuiID modal = 0;        // the modal window on top at the end of the last frame
    Place before_modal;       // where the focus stood when it opened
    ImGuiID activate = 0;     // a text field the focus made active, until it is
    bool keep_caret = false;  // ... and whether its caret stays where it was

    // this frame: the keys read at its start, the widgets in focus order
    int tab = 0;          // +1 Tab, -1 Shift+Tab
    bool reveal = false;  // the Tab shows the unseen focus rather than move it
    bool press = false;
    std::vector<Entry> order;
    std::vector<const Entry*> shown;  // those that may take the focus
    std::vector<Span> spans;
    // the last frame's spans and where the focus stood with respect to each
    std::vector<std::pair<ImGuiID, FocusSide>> sides;
};

// The owner our hooks are told apart by (any number does: no other hook is
// installed).
constexpr ImGuiID kOwner = 0x6B626466;

FocusState* find_state(ImGuiContext& g) {
    for (const ImGuiContextHook& hook : g.Hooks) {
        if (hook.Owner == kOwner && hook.Type != ImGuiContextHookType_PendingRemoval_) {
            return static_cast<FocusState*>(hook.UserData);
        }
    }
    return nullptr;
}

void begin_frame(ImGuiContext* ctx, ImGuiContextHook* hook);
void end_frame(ImGuiContext* ctx, ImGuiContextHook* hook);

FocusState& state() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (FocusState* found = find_state(g)) return *found;
    auto* created = IM_NEW(FocusState)();
    ImGuiContextHook hook;
    hook.Owner = kOwner;
    hook.UserData = created;
    hook.Type = ImGuiContextHookType_NewFramePost;
    hook.Callback = begin_frame;
    ImGui::AddContextHook(&g, &hook);
    hook.HookId = 0;
    hook.Type = ImGuiContextHookType_EndFramePre;
    hook.Callback = end_frame;
    ImGui::AddContextHook(&g, &hook);
    hook.HookId = 0;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook* h) {
        IM_DELETE(static_cast<FocusState*>(h->UserData));
        for (ImGuiContextHook& each : ctx->Hooks) {
            if (each.Owner == kOwner) each.UserData = nullptr;
        }
    };
    ImGui::AddContextHook(&g, &hook);
    return *created;
}

FocusState* state_of(ImGuiContextHook* hook) { return static_cast<FocusState*>(hook->UserData); }

// ---- keys of the frame ---------------------------------------------------------

void begin_frame(ImGuiContext* ctx, ImGuiContextHook* hook) {
    FocusState* st = state_of(hook);
    if (st == nullptr) return;
    ImGuiContext& g = *ctx;
    const ImGuiIO& io = g.IO;
    st->order.clear();
    st->spans.clear();
    st->tab = 0;
    st->reveal = false;
    st->press = false;
    for (const bool clicked : io.MouseClicked) {
        if (clicked) st->ring = st->unseen = false;
    }
    // the toolkit's own Tab request (not one of SetKeyboardFocusHere)
    if (g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0 &&
        (g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) == 0) {
        ImGui::NavMoveRequestCancel();
    }
    if (io.KeyCtrl || io.KeyAlt) return;
    // A widget being used keeps its keys: a text field its Enter and Space,
    // and its Tab when it says so (the table's NAS field walks its rows).
    const bool busy = g.ActiveId != 0;
    if (ImGui::IsKeyPressedMap(ImGuiKey_Tab) &&
        !(busy && ImGui::IsActiveIdUsingKey(ImGuiKey_Tab))) {
        st->tab = io.KeyShift ? -1 : 1;
        st->reveal = st->unseen && !st->ring;
        st->ring = true;
        st->unseen = false;
    }
    if (!busy && (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
                  ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false) ||
                  ImGui::IsKeyPressedMap(ImGuiKey_Space, false))) {
        st->press = true;
        st->ring = true;
        st->unseen = false;
    }
}

// ---- moving the focus ------------------------------------------------------------

Place place_of(const Entry& e, std::size_t index) {
    return Place{e.id, index, e.window->ID, e.rect.Min - e.window->Pos};
}

// Where the focus stands about each list of the frame, once it has settled.
void note_sides(FocusState& st) {
    st.sides.clear();
    std::size_t f = st.order.size();
    for (std::size_t i = 0; i < st.order.size(); ++i) {
        if (st.focus.id != 0 && st.order[i].id == st.focus.id) f = i;
    }
    for (const Span& span : st.spans) {
        FocusSide side = FocusSide::Away;
        if (f < st.order.size()) {
            if (f + 1 == span.first) {
                side = FocusSide::Before;
            } else if (f >= span.first && f < span.last) {
                side = FocusSide::Inside;
            } else if (f == span.last) {
                side = FocusSide::After;
            }
        }
        st.sides.emplace_back(span.id, side);
    }
}

// Moves the focus once every widget of the frame is known: Tab and Shift+Tab,
// a dialog opening or closing, a new page, a focused widget gone.
void move_focus(FocusState& st, ImGuiContext& g) {
    // While a modal window is on top, only its widgets take the focus.
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    std::vector<const Entry*>& shown = st.shown;
    shown.clear();
    for (const Entry& e : st.order) {
        if (modal == nullptr || e.window->RootWindow == modal) shown.push_back(&e);
    }
    const ImGuiID modal_id = modal != nullptr ? modal->ID : 0;
    const bool opened = modal_id != 0 && modal_id != st.modal;
    const bool closed = modal_id == 0 && st.modal != 0;
    if (opened) st.before_modal = st.focus;
    st.modal = modal_id;
    if (shown.empty()) return;  // nothing to give the focus to: it waits

    const auto index_of = [&shown](ImGuiID id) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i]->id == id) return i;
        }
        return std::nullopt;
    };
    const ImGuiID was = st.focus.id;
    std::optional<std::size_t> at;
    bool moved = false;  // by the keyboard or in its stead: brought into view
    bool into_field = false;
    if (st.page_start) {
        // the first the page shows whole (a page shown from where it was
        // left may have its first widgets above the view), else the first
        at = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            ImRect settled = shown[i]->rect;
            settled.TranslateY(-st.page_rise);
            if (shown[i]->window->InnerClipRect.Contains(settled)) {
                at = i;
                break;
            }
        }
        st.unseen = !st.ring;
    } else if (opened) {
        // the dialog's first field, ready for typing when the keyboard
        // opened it (opened with a click, the field waits for a click or Tab)
        at = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i]->kind == FocusKind::TextField) {
                at = i;
                into_field = st.ring;
                break;
            }
        }
        st.unseen = !st.ring;
    } else {
        // back to where the focus stood before the dialog
        if (closed) st.focus = st.before_modal;
        at = index_of(st.focus.id);
        if (!at) {
            // Gone: the widget now standing where it stood in its window
            // (the next row's ✕ once a row left the table, a toggle under
            // its new label), else the one now at its rank.
            moved = st.focus.id != 0;
            for (std::size_t i = 0; i < shown.size() && !at; ++i) {
                const Entry& e = *shown[i];
                if (e.window->ID == st.focus.window &&
                    ImLengthSqr(e.rect.Min - e.window->Pos - st.focus.in_window) < 0.25f) {
                    at = i;
                }
            }
            if (!at) at = std::min(st.focus.index, shown.size() - 1);
        } else if (closed) {
            moved = true;
        }
    }
    st.page_start = false;
    if (st.tab != 0) {
        const std::size_t n = shown.size();
        if (!st.reveal) at = (*at + n + static_cast<std::size_t>(st.tab)) % n;
        moved = true;
        into_field = shown[*at]->kind == FocusKind::TextField;
    }

    const Entry& to = *shown[*at];
    // a text field being edited is left for the widget the keyboard went to
    if (to.id != was && g.ActiveId != 0 && g.ActiveId == was) ImGui::ClearActiveID();
    st.focus = place_of(to, *at);
    if (into_field && g.ActiveId != to.id) {
        st.activate = to.id;
        st.keep_caret = false;
    }
    if (moved && st.ring) {
        ImRect around = to.rect;
        around.Expand(4);
        ImGui::ScrollToBringRectIntoView(to.window, around);
    }

    // The toolkit makes the text field active in its next frame, as after
    // its own Tab (the text selected, or the caret kept for Enter); asked
    // again until it is, the field being made active only where it is drawn.
    if (st.activate != 0) {
        if (g.ActiveId == st.activate || st.activate != st.focus.id) {
            st.activate = 0;
        } else {
            g.NavNextActivateId = st.activate;
            g.NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
            if (st.keep_caret) g.NavNextActivateFlags |= ImGuiActivateFlags_TryToPreserveState;
        }
    }
}

void end_frame(ImGuiContext* ctx, ImGuiContextHook* hook) {
    FocusState* st = state_of(hook);
    if (st == nullptr) return;
    move_focus(*st, *ctx);
    note_sides(*st);
}

}  // namespace

// ---- registering and the lists -----------------------------------------------------

KeyFocus focusable(ImGuiID id, const ImRect& rect, FocusKind kind) {
    FocusState& st = state();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    st.order.push_back(Entry{id, rect, kind, g.CurrentWindow});
    // a widget in use (pressed, or a field being edited) has the focus
    if (g.ActiveId == id && id != 0 && st.focus.id != id) {
        st.focus.id = id;
        st.unseen = false;
    }
    KeyFocus kf;
    kf.focused = id != 0 && st.focus.id == id;
    if (!kf.focused) return kf;
    const bool editing = kind == FocusKind::TextField && g.ActiveId == id;
    kf.ring = st.ring && !editing;
    if (st.press) {
        st.press = false;
        kf.pressed = true;
        if (kind == FocusKind::TextField) {
            st.activate = id;
            st.keep_caret = true;
        }
    }
    if (WidgetLog* log = widget_log()) log->focus = LoggedFocus{rect.Min, rect.Max, kf.ring};
    return kf;
}

void paint_focus_ring(ImDrawList* list, ImVec2 min, ImVec2 max, float radius) {
    // The ring reaches 3.5 points beyond the widget: one against the side of
    // a scrolling area (a finding's message) keeps it whole, over the margin
    // of what holds the area.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImRect clip(list->GetClipRectMin(), list->GetClipRectMax());
    if (window->ParentWindow != nullptr) {
        clip.Min.x -= 4;
        clip.Max.x += 4;
        clip.ClipWithFull(window->ParentWindow->ClipRect);
    }
    list->PushClipRect(clip.Min, clip.Max, false);
    // strokes centred on the rectangle grown by 2 points, on whole pixels
    const ImVec2 halo(3.5f, 3.5f), line(2.5f, 2.5f);
    paint_border(list, min - halo, max + halo, straight(tinted(ACCENT, 38)), radius + 1, 3);
    paint_border(list, min - line, max + line, straight(ACCENT), radius + 1, 1);
    list->PopClipRect();
}

ReadingOrder::ReadingOrder() : first_(state().order.size()) {}

ReadingOrder::~ReadingOrder() {
    std::vector<Entry>& order = state().order;
    if (first_ > order.size()) return;
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(first_), order.end(),
                     [](const Entry& a, const Entry& b) { return a.rect.Min.x < b.rect.Min.x; });
}

FocusSide focus_side(ImGuiID span) {
    for (const auto& [id, side] : state().sides) {
        if (id == span) return side;
    }
    return FocusSide::Away;
}

FocusSpan::FocusSpan(ImGuiID span) : id_(span), first_(state().order.size()) {}

FocusSpan::~FocusSpan() { state().spans.push_back(Span{id_, first_, state().order.size()}); }

FocusMark focus_mark() { return FocusMark{state().order.size()}; }

bool focus_since(FocusMark mark) {
    const FocusState& st = state();
    if (st.focus.id == 0) return false;
    for (std::size_t i = mark.registered; i < st.order.size(); ++i) {
        if (st.order[i].id == st.focus.id) return true;
    }
    return false;
}

void focus_new_page(float rise) {
    FocusState& st = state();
    st.page_start = true;
    st.page_rise = rise;
}

}  // namespace salvane
