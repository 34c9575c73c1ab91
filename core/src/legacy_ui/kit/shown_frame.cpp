// The frame on screen, kept as the bytes of its draw data.
#include "kit/shown_frame.hpp"

#include <cstddef>

namespace salvane {

// Writes into next_ the framebuffer size, the display rectangle and scale, and for each draw list
// its vertex and index bytes and every command's clip, texture, offsets, count and callback. Each
// buffer's length goes before its bytes, so the same bytes split differently between lists never
// compare equal.
bool ShownFrame::same(const ImDrawData& data, int fb_width, int fb_height) {
    next_.clear();
    const auto put = [this](const void* p, std::size_t n) {
        const auto* bytes = static_cast<const unsigned char*>(p);
        next_.insert(next_.end(), bytes, bytes + n);
    };
    const auto put_value = [&put](const auto& v) { put(&v, sizeof v); };
    put_value(fb_width);
    put_value(fb_height);
    put_value(data.DisplayPos);
    put_value(data.DisplaySize);
    put_value(data.FramebufferScale);
    put_value(data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        put_value(list.VtxBuffer.Size);
        put(list.VtxBuffer.Data,
            sizeof(ImDrawVert) * static_cast<std::size_t>(list.VtxBuffer.Size));
        put_value(list.IdxBuffer.Size);
        put(list.IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<std::size_t>(list.IdxBuffer.Size));
        put_value(list.CmdBuffer.Size);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            put_value(cmd.ClipRect);
            put_value(cmd.TextureId);
            put_value(cmd.VtxOffset);
            put_value(cmd.IdxOffset);
            put_value(cmd.ElemCount);
            put_value(cmd.UserCallback);
            put_value(cmd.UserCallbackData);
        }
    }
    if (next_ == shown_) return true;
    // A different frame becomes the shown one; the swap leaves the old bytes in next_, cleared at
    // the next call, so both vectors keep their capacity from frame to frame.
    shown_.swap(next_);
    return false;
}

}  // namespace salvane
