// Embedded faces, the glyph ranges each one brings, and the table of baked
// sizes. Sizes are em sizes in points: the atlas size is scaled from the face's
// own head/hhea metrics, and DejaVu fills the glyphs Plus Jakarta Sans lacks.
// Beyond the interface's own characters, the atlas holds those met in the
// texts drawn so far, and is baked again when new ones turn up.
#include "fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "display_text.hpp"
#include "embedded_fonts.hpp"
#include "widget_log.hpp"

namespace salvane {

namespace {

struct Baked {
    Family family;
    float points;
};

// Every size the screens draw. The order is the order of io.Fonts->Fonts.
constexpr std::array<Baked, 18> kBaked{{
    {Family::Proportional, 14},  // first: the toolkit's default font (body text)
    {Family::Proportional, 10},
    {Family::Proportional, 11},
    {Family::Proportional, 12},
    {Family::Proportional, 13},
    {Family::Proportional, 16},
    {Family::Proportional, 20},
    {Family::Proportional, 24},
    {Family::Strong, 10.5f},
    {Family::Strong, 11},
    {Family::Strong, 12},
    {Family::Strong, 14},
    {Family::Strong, 16},
    {Family::Monospace, 10},
    {Family::Monospace, 11},
    {Family::Monospace, 12},
    {Family::Monospace, 14},
    {Family::Proportional, 10.5f},
}};

// Latin with its supplement and Extended-A, general punctuation (dashes,
// ellipsis, no-break spaces), currency, the faces' own arrows and "≠".
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x017F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF, 0x2212, 0x2212,
    0x2260, 0x2260,
};
// What DejaVu adds: any of the above the face lacks (arrows such as ↩ among
// them), the warning sign ⚠, the dingbats ✎ ✓ ✔ ✕ ✖ ✗ and the replacement
// character. The atlas holds every baked size, so the ranges stay narrow.
constexpr ImWchar kFallbackRanges[] = {
    0x0020, 0x017F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF, 0x2212, 0x2212,
    0x2260, 0x2260, 0x26A0, 0x26A0, 0x270E, 0x2717, 0xFFFD, 0xFFFD,
};

// The ranges of one bake: the fixed ones above, each followed by the
// characters met in the texts drawn so far (display_text), and zero. The atlas
// reads them while it builds, from any install until the next one.
struct Ranges {
    std::vector<ImWchar> text;
    std::vector<ImWchar> fallback;
    std::vector<ImWchar> met;       // alone: for DejaVu Sans behind the monospace face
    std::vector<char32_t> added;    // the characters met beyond the fixed ranges, sorted
    std::uint64_t generation = 0;   // of met_characters() when last compared
};

bool in_fixed_ranges(char32_t c) {
    for (std::size_t i = 0; i + 1 < std::size(kFallbackRanges); i += 2) {
        if (c >= kFallbackRanges[i] && c <= kFallbackRanges[i + 1]) return true;
    }
    return false;
}

Ranges& baked_ranges() {
    static Ranges ranges;
    return ranges;
}

std::uint64_t& bakes() {
    static std::uint64_t count = 0;
    return count;
}

void make_ranges(Ranges& r) {
    const MetCharacters& met = met_characters();
    r.added.clear();
    std::copy_if(met.characters.begin(), met.characters.end(), std::back_inserter(r.added),
                 [](char32_t c) { return !in_fixed_ranges(c); });
    r.met.clear();
    for (std::size_t i = 0; i < r.added.size();) {
        std::size_t j = i + 1;
        while (j < r.added.size() && r.added[j] == r.added[j - 1] + 1) ++j;
        r.met.push_back(static_cast<ImWchar>(r.added[i]));
        r.met.push_back(static_cast<ImWchar>(r.added[j - 1]));
        i = j;
    }
    r.text.assign(std::begin(kTextRanges), std::end(kTextRanges));
    r.fallback.assign(std::begin(kFallbackRanges), std::end(kFallbackRanges));
    for (std::vector<ImWchar>* v : {&r.text, &r.fallback}) {
        v->insert(v->end(), r.met.begin(), r.met.end());
        v->push_back(0);
    }
    r.met.push_back(0);
    r.generation = met.generation;
}

struct Face {
    const unsigned char* data;
    std::size_t size;
};

std::uint16_t be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

struct VMetrics {
    float units_per_em = 1000;
    float ascender = 800;
    float descender = -200;
};

// unitsPerEm from 'head', ascender and descender from 'hhea' (the metrics the
// atlas scales by). The faces are ours, but sizes are still checked.
VMetrics read_metrics(Face face) {
    VMetrics m;
    if (face.size < 12) return m;
    const std::size_t tables = be16(face.data + 4);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (entry + 16 > face.size) break;
        const unsigned char* tag = face.data + entry;
        const std::size_t offset = be32(face.data + entry + 8);
        if (std::equal(tag, tag + 4, "head") && offset + 20 <= face.size) {
            m.units_per_em = be16(face.data + offset + 18);
        } else if (std::equal(tag, tag + 4, "hhea") && offset + 8 <= face.size) {
            m.ascender = static_cast<std::int16_t>(be16(face.data + offset + 4));
            m.descender = static_cast<std::int16_t>(be16(face.data + offset + 6));
        }
    }
    return m;
}

void add_face(ImFontAtlas& atlas, Face face, float points, float pixels_per_point, bool merge,
              const ImWchar* ranges, const char* name) {
    const VMetrics m = read_metrics(face);
    ImFontConfig cfg;
    cfg.FontData = const_cast<unsigned char*>(face.data);
    cfg.FontDataSize = static_cast<int>(face.size);
    cfg.FontDataOwnedByAtlas = false;
    cfg.SizePixels =
        atlas_size_for_em(points, m.units_per_em, m.ascender, m.descender) * pixels_per_point;
    cfg.MergeMode = merge;
    cfg.PixelSnapH = false;
    // Horizontal oversampling keeps small text smooth at 1:1; dense screens
    // have the pixels already.
    cfg.OversampleH = pixels_per_point >= 2 ? 1 : 2;
    cfg.OversampleV = 1;
    cfg.GlyphRanges = ranges;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s %g", name, static_cast<double>(points));
    atlas.AddFont(&cfg);
}

}  // namespace

float atlas_size_for_em(float points, float units_per_em, float ascender, float descender) {
    if (units_per_em <= 0 || ascender - descender <= 0) return points;
    return points * (ascender - descender) / units_per_em;
}

void install_fonts(ImGuiIO& io, float pixels_per_point) {
    const Face regular{fonts::jakarta_regular, fonts::jakarta_regular_size};
    const Face bold{fonts::jakarta_bold, fonts::jakarta_bold_size};
    const Face sans{fonts::dejavu_sans, fonts::dejavu_sans_size};
    const Face mono{fonts::dejavu_sans_mono, fonts::dejavu_sans_mono_size};
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    Ranges& ranges = baked_ranges();
    make_ranges(ranges);
    ++bakes();
    const ImWchar* text = ranges.text.data();
    const ImWchar* fallback = ranges.fallback.data();
    for (const Baked& b : kBaked) {
        switch (b.family) {
            case Family::Proportional:
                add_face(atlas, regular, b.points, pixels_per_point, false, text, "jakarta");
                add_face(atlas, sans, b.points, pixels_per_point, true, fallback, "dejavu");
                break;
            case Family::Strong:
                add_face(atlas, bold, b.points, pixels_per_point, false, text, "jakarta-bold");
                add_face(atlas, regular, b.points, pixels_per_point, true, text, "jakarta");
                add_face(atlas, sans, b.points, pixels_per_point, true, fallback, "dejavu");
                break;
            case Family::Monospace:
                add_face(atlas, mono, b.points, pixels_per_point, false, fallback, "dejavu-mono");
                if (ranges.met.size() > 1) {
                    add_face(atlas, sans, b.points, pixels_per_point, true, ranges.met.data(),
                             "dejavu");
                }
                break;
        }
    }
    io.FontGlobalScale = 1.0f / pixels_per_point;
    io.FontDefault = atlas.Fonts[0];
}

std::uint64_t atlas_bakes() { return bakes(); }

bool fonts_lack_met_characters() {
    Ranges& r = baked_ranges();
    const MetCharacters& met = met_characters();
    if (r.generation == met.generation) return false;
    const bool lacking = std::any_of(met.characters.begin(), met.characters.end(), [&](char32_t c) {
        return !in_fixed_ranges(c) && !std::binary_search(r.added.begin(), r.added.end(), c);
    });
    if (!lacking) r.generation = met.generation;
    return lacking;
}

ImFont* font(Family family, float points) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int best = -1;
    float best_gap = 0;
    for (std::size_t i = 0; i < kBaked.size() && static_cast<int>(i) < atlas.Fonts.Size; ++i) {
        if (kBaked[i].family != family) continue;
        const float gap = std::fabs(kBaked[i].points - points);
        if (best < 0 || gap < best_gap) {
            best = static_cast<int>(i);
            best_gap = gap;
        }
    }
    if (best < 0) return ImGui::GetFont();
    if (best_gap > 0.01f) {
        if (WidgetLog* log = widget_log()) {
            log->font_misses.push_back(std::to_string(static_cast<int>(family)) + "@" +
                                       std::to_string(points));
        }
    }
    return atlas.Fonts[best];
}

std::vector<float> baked_sizes(Family family) {
    std::vector<float> sizes;
    for (const Baked& b : kBaked) {
        if (b.family == family) sizes.push_back(b.points);
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    return sizes;
}

}  // namespace salvane
