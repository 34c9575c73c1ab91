// The embedded typefaces: Plus Jakarta Sans for text ("jakarta", bold
// "jakarta-bold" in the family "strong"), DejaVu Sans for the glyphs the faces
// lack, DejaVu Sans Mono for monospace. Every size the screens use is baked
// into the toolkit's atlas, with the sizes fitted to a text that were asked
// for (want_size); `font` finds the baked face of a size.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace salvane {

enum class Family { Proportional, Strong, Monospace };

// How an atlas was baked to fit the device's largest texture.
struct AtlasPlan {
    bool narrow = false;     // the interface's own characters and those met, not whole ranges
    bool oversample = true;  // small text smoothed by horizontal oversampling
    int tier = 0;            // sizes of a higher tier than this are drawn from a neighbour
    float density = 1.0f;    // texels per pixel: below 1 the glyphs are drawn larger
};

// No texture limit known (a headless atlas).
inline constexpr int kAnyTextureSide = 0;

// Bakes every size at `pixels_per_point` texels per point into the atlas of
// `io` and builds it, and sets io.FontGlobalScale so sizes stay in points.
// The proportional 14-point face becomes the default font. Besides the
// interface's own characters, the glyphs of every character display_text has
// met are baked (those neither face has draw as the replacement character).
// The atlas's texture is at most `max_texture_side` texels wide and high: where
// everything does not fit, it holds fewer ranges (the characters met instead),
// no oversampling, fewer sizes (the others scaled from a neighbour) and at last
// coarser texels. False when the atlas could not be built or does not fit even so.
bool install_fonts(ImGuiIO& io, float pixels_per_point, int max_texture_side = kAnyTextureSide);

// Whether `atlas`, baked by install_fonts with no texture limit, is the
// atlas install_fonts bakes at the same scale for a device whose largest
// texture is `max_texture_side`: the device takes it, and is large enough
// that the toolkit chooses the atlas's width as it does with no limit. The
// window bakes the atlas while its device is being made, before that
// limit is known.
bool unlimited_atlas_serves(const ImFontAtlas& atlas, int max_texture_side);

// What the last install_fonts settled on.
const AtlasPlan& atlas_plan();

// How many times install_fonts has baked the atlas: a text measured before the
// last bake may have been measured without glyphs it has now.
std::uint64_t atlas_bakes();

// True when the frames drew what the last install_fonts did not bake:
// characters display_text has met since, or sizes asked for by want_size. The
// atlas is to be installed again, and its texture made anew, before the next
// frame begins.
bool fonts_lack_drawn_glyphs();

// Whether the atlas has a face of `family` at `points` (baked, or drawn from a
// neighbour where the atlas is short of room).
bool has_size(Family family, float points);
// Asks for a face of `family` at `points` beyond the table of sizes: the next
// install_fonts bakes it, and every one after it. Ask for few sizes (half
// points, say): each is a face more in the atlas for as long as the program runs.
void want_size(Family family, float points);

// The baked face of `family` at `points`. A size that was not baked falls back
// to the nearest baked one of the family and is reported to the widget log.
ImFont* font(Family family, float points);

// The sizes of `family` the screens draw at, baked into every atlas, from the
// largest down (sizes asked for by want_size are not among them).
std::vector<float> baked_sizes(Family family);

// ImGui's size parameter is the height from ascender to descender; an em of
// `points` (what a browser draws for font-size: Npx) needs this much.
float atlas_size_for_em(float points, float units_per_em, float ascender, float descender);

}  // namespace salvane
