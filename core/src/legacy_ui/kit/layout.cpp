// The layout pieces: bands and their tops, flows, framed groups and their
// shadow, narrowed regions and scrolling areas, drawn with the toolkit's
// low-level item API and the window's draw list.
//
// Sections: bands and flows · frames and regions.
#include "kit/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kit/pixel_grid.hpp"

namespace salvane {

// ---- bands and flows ---------------------------------------------------------

void end_band(ImVec2 top_left, ImVec2 size) {
    ImGui::SetCursorScreenPos(top_left);
    ImGui::ItemSize(size, -1.0f);
}

namespace {

// The line after one of `height` started at `top`, as ItemSize computes it.
float next_top(float top, float height, float spacing) { return IM_FLOOR(top + height + spacing); }

}  // namespace

BandTops::BandTops(float y0, float height, float spacing, std::size_t count)
    : y0_(y0), height_(height), count_(count) {
    if (count == 0) return;
    const float y1 = next_top(y0, height, spacing);
    // From an integral top y the next is trunc(y + d): y + floor(d) while the
    // sum is not negative, y + ceil(d) while it is. The float sums computed on
    // the way are each within half a unit in the last place of the largest
    // magnitude met, so they truncate alike when d is no closer than one such
    // unit to an integer, or when every sum is exact.
    const double d = static_cast<double>(height) + static_cast<double>(spacing);
    step_below_ = std::ceil(d);
    step_above_ = std::floor(d);
    y1_ = y1;
    if (d >= 1 && std::isfinite(d) && std::abs(y1_) < 1e7) {
        rising_ = y1_ + d >= 0 ? 0 : std::ceil((-d - y1_) / step_below_);
        while (rising_ > 0 && y1_ + (rising_ - 1) * step_below_ + d >= 0) --rising_;
        while (y1_ + rising_ * step_below_ + d < 0) ++rising_;
        const double last = top(count);
        // were the closed form off, each step would be off by one at most
        const double magnitude =
            std::max(std::abs(y1_), std::abs(last)) + static_cast<double>(count) + std::abs(d) + 2;
        if (magnitude < 1e7) {
            const double ulp = std::ldexp(1.0, std::ilogb(magnitude) - 23);
            const double f = d - step_above_;
            const bool exact = std::fmod(static_cast<double>(height), ulp) == 0 &&
                               std::fmod(static_cast<double>(spacing), ulp) == 0;
            if ((f == 0 && exact) || (f > ulp && 1 - f > ulp)) return;
        }
    }
    walked_.reserve(count + 1);
    walked_.push_back(y0);
    float y = y1;
    for (std::size_t i = 1; i <= count; ++i) {
        walked_.push_back(y);
        y = next_top(y, height, spacing);
    }
}

float BandTops::top(std::size_t i) const {
    if (i == 0) return y0_;
    if (!walked_.empty()) return walked_[i];
    const double steps = static_cast<double>(i - 1);
    const double below = std::min(steps, rising_);
    return static_cast<float>(y1_ + below * step_below_ + (steps - below) * step_above_);
}

std::pair<std::size_t, std::size_t> BandTops::meeting(float lo, float hi) const {
    // the first band for which `past` holds; tops never decrease
    const auto first_where = [this](auto past) {
        std::size_t a = 0, b = count_;
        while (a < b) {
            const std::size_t m = a + (b - a) / 2;
            if (past(top(m))) {
                b = m;
            } else {
                a = m + 1;
            }
        }
        return a;
    };
    const std::size_t first = first_where([&](float t) { return t + height_ > lo; });
    const std::size_t last = first_where([&](float t) { return t >= hi; });
    return {first, std::max(first, last)};
}

void flow(const std::vector<FlowItem>& items, bool wrap) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    const float left = window->DC.CursorPos.x;
    const float right = window->WorkRect.Max.x;
    float top = window->DC.CursorPos.y;
    std::size_t first = 0;
    while (first < items.size()) {
        // one line: as many items as fit (at least one)
        std::size_t last = first + 1;
        float width = items[first].size.x;
        float height = items[first].size.y;
        while (last < items.size() &&
               (!wrap || left + width + spacing.x + items[last].size.x <= right)) {
            width += spacing.x + items[last].size.x;
            height = std::max(height, items[last].size.y);
            ++last;
        }
        float x = left;
        for (std::size_t i = first; i < last; ++i) {
            ImGui::SetCursorScreenPos(ImVec2(x, top + std::round((height - items[i].size.y) / 2)));
            items[i].draw();
            x += items[i].size.x + spacing.x;
        }
        end_band(ImVec2(left, top), ImVec2(width, height));
        top = window->DC.CursorPos.y;
        first = last;
    }
}

// ---- frames and regions ------------------------------------------------------

void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float radius, const Shadow& shadow,
                  bool opaque_fill_follows) {
    // Layers grow by equal steps up to half the blur; where k of them overlap
    // the shade is k times one layer's, so it fades linearly to nothing.
    constexpr int kLayers = 5;
    const std::uint8_t layer_alpha =
        static_cast<std::uint8_t>(std::max(1, (shadow.color.a + kLayers / 2) / kLayers));
    const Color layer =
        tinted(Color{shadow.color.r, shadow.color.g, shadow.color.b, 255}, layer_alpha);
    const auto layers = [&] {
        for (int i = 0; i < kLayers; ++i) {
            const float grow = shadow.blur * 0.5f * static_cast<float>(i + 1) / kLayers;
            list->AddRectFilled(min + shadow.offset - ImVec2(grow, grow),
                                max + shadow.offset + ImVec2(grow, grow), im(layer), radius + grow);
        }
    };

    // Under the opaque fill that follows, the layers are never seen: there
    // they are left out, drawing them through clipping bands that meet edge
    // to edge around the fill's inside — two points in along the straight
    // edges, radius and two points in at the rounded corners. Clipping keeps
    // or drops whole pixels, so this is done only when every band edge falls
    // between pixels: bands on whole points, a clip rectangle in force on
    // whole points, a whole scale from points to pixels. Everywhere else
    // every pixel gets the same layers as without bands.
    constexpr float kEdge = 2;
    const ImRect edge(std::ceil(min.x + kEdge), std::ceil(min.y + kEdge), std::floor(max.x - kEdge),
                      std::floor(max.y - kEdge));
    const ImRect corner(std::ceil(min.x + radius + kEdge), std::ceil(min.y + radius + kEdge),
                        std::floor(max.x - radius - kEdge), std::floor(max.y - radius - kEdge));
    const ImVec2 clip_min = list->GetClipRectMin(), clip_max = list->GetClipRectMax();
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    const auto whole = [](float v) { return v == std::floor(v); };
    if (!opaque_fill_follows || corner.Min.x >= corner.Max.x || corner.Min.y >= corner.Max.y ||
        !whole(scale.x) || !whole(scale.y) || !whole(clip_min.x) || !whole(clip_min.y) ||
        !whole(clip_max.x) || !whole(clip_max.y)) {
        layers();
        return;
    }
    // the layers' reach, their anti-aliased fringe included
    const float reach = shadow.blur * 0.5f + 2;
    const ImVec2 lo(std::floor(std::min(min.x, min.x + shadow.offset.x) - reach),
                    std::floor(std::min(min.y, min.y + shadow.offset.y) - reach));
    const ImVec2 hi(std::ceil(std::max(max.x, max.x + shadow.offset.x) + reach),
                    std::ceil(std::max(max.y, max.y + shadow.offset.y) + reach));
    const ImRect bands[] = {
        ImRect(lo.x, lo.y, hi.x, edge.Min.y),                        // above
        ImRect(lo.x, edge.Max.y, hi.x, hi.y),                        // below
        ImRect(lo.x, edge.Min.y, edge.Min.x, edge.Max.y),            // left
        ImRect(edge.Max.x, edge.Min.y, hi.x, edge.Max.y),            // right
        ImRect(edge.Min.x, edge.Min.y, corner.Min.x, corner.Min.y),  // the four corners
        ImRect(corner.Max.x, edge.Min.y, edge.Max.x, corner.Min.y),
        ImRect(edge.Min.x, corner.Max.y, corner.Min.x, edge.Max.y),
        ImRect(corner.Max.x, corner.Max.y, edge.Max.x, edge.Max.y),
    };
    for (const ImRect& band : bands) {
        list->PushClipRect(band.Min, band.Max, true);
        layers();
        list->PopClipRect();
    }
}

FrameScope::FrameScope(const FrameStyle& style, ImRect* painted)
    : style_(style), painted_(painted) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    list_ = window->DrawList;
    splitter_.Split(list_, 2);
    splitter_.SetCurrentChannel(list_, 1);
    ImGui::BeginGroup();
    origin_ = window->DC.CursorPos;
    const float outer_right =
        std::isnan(style_.width) ? window->WorkRect.Max.x : origin_.x + style_.width;
    saved_work_max_x_ = window->WorkRect.Max.x;
    saved_content_max_x_ = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = outer_right - style_.margin.right;
    window->ContentRegionRect.Max.x = outer_right - style_.margin.right;
    ImGui::SetCursorScreenPos(origin_ + ImVec2(style_.margin.left, style_.margin.top));
    ImGui::BeginGroup();
}

FrameScope::~FrameScope() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::EndGroup();
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    const ImVec2 outer_max(
        std::isnan(style_.width) ? inner_max.x + style_.margin.right : origin_.x + style_.width,
        inner_max.y + style_.margin.bottom);
    window->WorkRect.Max.x = saved_work_max_x_;
    window->ContentRegionRect.Max.x = saved_content_max_x_;
    window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, outer_max);
    ImGui::EndGroup();

    if (painted_) *painted_ = ImRect(origin_, outer_max);
    splitter_.SetCurrentChannel(list_, 0);
    if (style_.shadow) {
        paint_shadow(list_, origin_, outer_max, style_.radius, *style_.shadow,
                     style_.fill.a == 255);
    }
    if (style_.fill.a > 0) {
        paint_fill(list_, origin_, outer_max, im(style_.fill), style_.radius, style_.corners);
    }
    if (style_.border_width > 0 && style_.border.a > 0) {
        paint_border(list_, origin_, outer_max, im(style_.border), style_.radius,
                     style_.border_width, style_.corners);
    }
    splitter_.Merge(list_);
    splitter_.ClearFreeMemory();
}

RegionScope::RegionScope(float left, float right) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    saved_work_max_x_ = window->WorkRect.Max.x;
    saved_content_max_x_ = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = right;
    window->ContentRegionRect.Max.x = right;
    ImGui::SetCursorScreenPos(ImVec2(left, window->DC.CursorPos.y));
    ImGui::BeginGroup();
}

RegionScope::~RegionScope() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::EndGroup();
    window->WorkRect.Max.x = saved_work_max_x_;
    window->ContentRegionRect.Max.x = saved_content_max_x_;
}

namespace {

// The floating bar of a scroll area: its track along the right edge, and the
// grab in it when the content is taller than the area.
struct ScrollBar {
    ImRect track;
    float avail = 0;
    float contents = 0;
    bool shown() const { return contents > avail && track.GetHeight() > 0; }
};

ScrollBar scroll_bar_of(const ImGuiWindow* window) {
    const ImRect& inner = window->InnerRect;
    return ScrollBar{
        ImRect(inner.Max.x - ScrollArea::kBarWidth, inner.Min.y, inner.Max.x, inner.Max.y),
        inner.GetHeight(), window->ContentSize.y + window->WindowPadding.y * 2};
}

}  // namespace

ScrollArea::ScrollArea(const char* id, ImVec2 size, ImGuiWindowFlags flags,
                       std::optional<float> scroll_to) {
    // The toolkit draws a horizontal bar itself, its grab 3 points inside
    // the bar on either side.
    const bool sideways = (flags & ImGuiWindowFlags_AlwaysHorizontalScrollbar) != 0;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, im(Color{0, 0, 0, 0}));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0u);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize,
                        sideways ? kSidewaysBarHeight : ImGui::GetStyle().ScrollbarSize);
    ImGui::BeginChild(id, size, false,
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                          ImGuiWindowFlags_NoScrollWithMouse | flags);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    window_ = ImGui::GetCurrentWindow();
    if (scroll_to) {
        // Nothing is laid out yet: what the toolkit placed from the old
        // scroll moves with it.
        const float to = IM_FLOOR(std::max(*scroll_to, 0.0f));
        const float by = window_->Scroll.y - to;
        window_->Scroll.y = to;
        window_->ScrollTarget.y = FLT_MAX;
        for (ImVec2* p : {&window_->DC.CursorStartPos, &window_->DC.CursorPos,
                          &window_->DC.CursorPosPrevLine, &window_->DC.CursorMaxPos,
                          &window_->DC.IdealMaxPos, &window_->WorkRect.Min, &window_->WorkRect.Max,
                          &window_->ContentRegionRect.Min, &window_->ContentRegionRect.Max}) {
            p->y += by;
        }
        window_->ParentWorkRect = window_->WorkRect;
    }
    const ScrollBar bar = scroll_bar_of(window_);
    if (bar.shown()) {
        // The toolkit's bar behaviour (drag the grab, click the track) on
        // the 8-point track, painted at the end over the content: here it
        // paints nothing. The toolkit narrows the frame it is given by 3
        // points on every side to get the track.
        ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0u);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, 0u);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, 0u);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, 0u);
        const ImGuiID bar_id = ImGui::GetWindowScrollbarID(window_, ImGuiAxis_Y);
        ImGui::KeepAliveID(bar_id);
        ImS64 scroll = static_cast<ImS64>(window_->Scroll.y);
        ImRect frame = bar.track;
        frame.Expand(3);
        if (ImGui::ScrollbarEx(frame, bar_id, ImGuiAxis_Y, &scroll, static_cast<ImS64>(bar.avail),
                               static_cast<ImS64>(bar.contents), 0)) {
            window_->Scroll.y = static_cast<float>(scroll);
        }
        ImGui::PopStyleColor(4);
    }
    window_->WorkRect.Max.x -= kReserved;
    window_->ContentRegionRect.Max.x -= kReserved;
}

ScrollArea::~ScrollArea() {
    window_->WorkRect.Max.x += kReserved;
    window_->ContentRegionRect.Max.x += kReserved;
    const ScrollBar bar = scroll_bar_of(window_);
    if (bar.shown()) {
        // the grab as the toolkit places it in the track
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiID bar_id = ImGui::GetWindowScrollbarID(window_, ImGuiAxis_Y);
        const float track_h = bar.track.GetHeight();
        const auto avail = static_cast<ImS64>(bar.avail);
        const auto contents = static_cast<ImS64>(bar.contents);
        const float grab_h =
            ImClamp(track_h * (static_cast<float>(avail) /
                               static_cast<float>(std::max({contents, avail, ImS64{1}}))),
                    ImGui::GetStyle().GrabMinSize, track_h);
        const ImS64 scroll_max = std::max(ImS64{1}, contents - avail);
        const float ratio = ImSaturate(static_cast<float>(static_cast<ImS64>(window_->Scroll.y)) /
                                       static_cast<float>(scroll_max));
        const float top = bar.track.Min.y + ratio * (track_h - grab_h);
        const ImGuiCol colour = g.ActiveId == bar_id    ? ImGuiCol_ScrollbarGrabActive
                                : g.HoveredId == bar_id ? ImGuiCol_ScrollbarGrabHovered
                                                        : ImGuiCol_ScrollbarGrab;
        // within the area's clipping, which is also that of what holds it
        window_->DrawList->AddRectFilled(
            ImVec2(bar.track.Min.x, top), ImVec2(bar.track.Max.x, top + grab_h),
            ImGui::GetColorU32(colour), ImGui::GetStyle().ScrollbarRounding);
    }
    ImGui::EndChild();
}

namespace {

// How long after a notch of the wheel the next one still belongs to the same
// turn of the wheel.
constexpr float kWheelTurnSeconds = 1.5f;

// Scrolls `window` by `notches` of the wheel along `axis` (positive: toward
// the start), each of the toolkit's step for that window; returns the
// notches it could not take.
float take_wheel(ImGuiWindow* window, ImGuiAxis axis, float notches) {
    const float extent =
        axis == ImGuiAxis_Y ? window->InnerRect.GetHeight() : window->InnerRect.GetWidth();
    const float step = IM_FLOOR(std::min(5 * window->CalcFontSize(), extent * 0.67f));
    const float max = window->ScrollMax[axis];
    if (!(step > 0) || !(max > 0)) return notches;
    // a scroll asked for earlier in this frame counts as done
    const float from =
        window->ScrollTarget[axis] < FLT_MAX ? window->ScrollTarget[axis] : window->Scroll[axis];
    const float wanted = from - notches * step;
    const float to = std::clamp(wanted, 0.0f, max);
    if (to != from) {
        if (axis == ImGuiAxis_Y) {
            ImGui::SetScrollY(window, to);
        } else {
            ImGui::SetScrollX(window, to);
        }
    }
    return (to - wanted) / step;
}

}  // namespace

void scroll_with_wheel() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = g.IO;
    if ((io.MouseWheel == 0 && io.MouseWheelH == 0) || io.KeyCtrl) return;
    // a widget of its own that uses the wheel
    if ((g.ActiveId != 0 && g.ActiveIdUsingMouseWheel) ||
        (g.HoveredIdPreviousFrame != 0 && g.HoveredIdPreviousFrameUsingMouseWheel)) {
        return;
    }
    // One turn of the wheel goes on scrolling the area it moved, as long as
    // the notches follow one another and the pointer stays put: a list that
    // the page brings under the pointer does not take the wheel from it. The
    // toolkit keeps that area (and forgets it once the pointer moves).
    ImGuiWindow* start = g.WheelingWindow != nullptr ? g.WheelingWindow : g.HoveredWindow;
    if (start == nullptr) return;
    const bool sideways = io.KeyShift && !io.ConfigMacOSXBehaviors;
    const float wheel[2] = {sideways ? io.MouseWheel : io.MouseWheelH,
                            sideways ? 0.0f : io.MouseWheel};
    ImGuiWindow* moved = nullptr;
    for (const ImGuiAxis axis : {ImGuiAxis_X, ImGuiAxis_Y}) {
        float notches = wheel[axis];
        for (ImGuiWindow* w = start; w != nullptr && notches != 0; w = w->ParentWindow) {
            if ((w->Flags & ImGuiWindowFlags_NoMouseInputs) != 0) break;
            const float left = take_wheel(w, axis, notches);
            if (left != notches) moved = w;
            notches = left;
            if ((w->Flags & ImGuiWindowFlags_ChildWindow) == 0) break;
        }
    }
    // (at the page's end the turn goes on, moving nothing)
    if (moved != nullptr && moved != g.WheelingWindow) {
        g.WheelingWindow = moved;
        g.WheelingWindowRefMousePos = io.MousePos;
    }
    if (g.WheelingWindow != nullptr) g.WheelingWindowTimer = kWheelTurnSeconds;
}

float available_width() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    return std::max(window->WorkRect.Max.x - window->DC.CursorPos.x, 0.0f);
}

}  // namespace salvane
