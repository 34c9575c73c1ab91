// Embedded faces, the glyph ranges each one brings, and the table of baked
// sizes. Sizes are em sizes in points: the atlas size is scaled from the face's
// own head/hhea metrics, DejaVu fills the glyphs Plus Jakarta Sans lacks and
// Symbola, for the characters met in texts, those DejaVu lacks (most emoji,
// in black and white).
// Beyond the interface's own characters, the atlas holds those met in the
// texts drawn so far, and is baked again when new ones turn up; beyond the
// table's sizes, those fitted to a text (fitting_size) since the program
// started, likewise.
#include "kit/fonts.hpp"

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
#include "kit/widget_log.hpp"

namespace salvane {

namespace {

struct Baked {
    Family family;
    float points;
    int tier;  // 0: always baked; 1, 2: drawn from a neighbour when the atlas is short of room
};

// Every size the screens draw. The order is the order of io.Fonts->Fonts.
constexpr std::array<Baked, 18> kBaked{{
    {Family::Proportional, 14, 0},  // first: the toolkit's default font (body text)
    {Family::Proportional, 10, 2},
    {Family::Proportional, 11, 1},
    {Family::Proportional, 12, 0},
    {Family::Proportional, 13, 1},
    {Family::Proportional, 16, 2},
    {Family::Proportional, 20, 2},
    {Family::Proportional, 24, 0},
    {Family::Strong, 10.5f, 1},
    {Family::Strong, 11, 2},
    {Family::Strong, 12, 1},
    {Family::Strong, 14, 0},
    {Family::Strong, 16, 2},
    {Family::Monospace, 10, 2},
    {Family::Monospace, 11, 1},
    {Family::Monospace, 12, 0},
    {Family::Monospace, 14, 2},
    {Family::Proportional, 10.5f, 1},
}};

// Sizes asked for beyond the table (want_size), baked after it in the order
// they were asked for: the first `baked` of them by the last install. Like a
// size of tier 1, one is drawn from a neighbour where the atlas is short of
// room.
struct WantedSizes {
    std::vector<Baked> asked;
    std::size_t baked = 0;
};

WantedSizes& wanted_sizes() {
    static WantedSizes sizes;
    return sizes;
}

// How many sizes the next bake holds, and the size at index i of io.Fonts->Fonts.
std::size_t size_count() { return kBaked.size() + wanted_sizes().asked.size(); }
const Baked& size_at(std::size_t i) {
    return i < kBaked.size() ? kBaked[i] : wanted_sizes().asked[i - kBaked.size()];
}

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
// Where the atlas is short of room: ASCII, Latin-1, « Œ œ », the dashes,
// quotes, bullet, ellipsis and narrow no-break space of French text, the euro,
// the arrows and signs the screens draw. Any other character comes with the
// texts that bring it (the characters met).
constexpr ImWchar kNarrowTextRanges[] = {
    0x0020, 0x007E, 0x00A0, 0x00FF, 0x0152, 0x0153, 0x2013, 0x2014, 0x2018, 0x2019,
    0x201C, 0x201D, 0x2022, 0x2022, 0x2026, 0x2026, 0x202F, 0x202F, 0x2039, 0x203A,
    0x20AC, 0x20AC, 0x2190, 0x2193, 0x21A9, 0x21A9, 0x2212, 0x2212, 0x2260, 0x2260,
};
constexpr ImWchar kNarrowFallbackRanges[] = {
    0x0020, 0x007E, 0x00A0, 0x00FF, 0x0152, 0x0153, 0x2013, 0x2014, 0x2018, 0x2019,
    0x201C, 0x201D, 0x2022, 0x2022, 0x2026, 0x2026, 0x202F, 0x202F, 0x2039, 0x203A,
    0x20AC, 0x20AC, 0x2190, 0x2193, 0x21A9, 0x21A9, 0x2212, 0x2212, 0x2260, 0x2260,
    0x26A0, 0x26A0, 0x270E, 0x2717, 0xFFFD, 0xFFFD,
};

// The ranges of one bake: the fixed ones above, each followed by the
// characters met in the texts drawn so far (display_text), and zero. The atlas
// reads them while it builds, from any install until the next one.
struct Ranges {
    std::vector<ImWchar> text;
    std::vector<ImWchar> fallback;
    std::vector<ImWchar> met;       // alone: for DejaVu Sans behind the monospace face, and Symbola
    std::vector<char32_t> added;    // the characters met beyond the fixed ranges, sorted
    std::uint64_t generation = 0;   // of met_characters() when last compared
    bool narrow = false;            // the fixed ranges are the narrow ones
};

bool in_fixed_ranges(char32_t c, bool narrow) {
    const ImWchar* ranges = narrow ? kNarrowFallbackRanges : kFallbackRanges;
    const std::size_t count =
        narrow ? std::size(kNarrowFallbackRanges) : std::size(kFallbackRanges);
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        if (c >= ranges[i] && c <= ranges[i + 1]) return true;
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

AtlasPlan& plan_in_force() {
    static AtlasPlan plan;
    return plan;
}

void make_ranges(Ranges& r, bool narrow) {
    const MetCharacters& met = met_characters();
    r.narrow = narrow;
    r.added.clear();
    std::copy_if(met.characters.begin(), met.characters.end(), std::back_inserter(r.added),
                 [narrow](char32_t c) { return !in_fixed_ranges(c, narrow); });
    r.met.clear();
    for (std::size_t i = 0; i < r.added.size();) {
        std::size_t j = i + 1;
        while (j < r.added.size() && r.added[j] == r.added[j - 1] + 1) ++j;
        r.met.push_back(static_cast<ImWchar>(r.added[i]));
        r.met.push_back(static_cast<ImWchar>(r.added[j - 1]));
        i = j;
    }
    if (narrow) {
        r.text.assign(std::begin(kNarrowTextRanges), std::end(kNarrowTextRanges));
        r.fallback.assign(std::begin(kNarrowFallbackRanges), std::end(kNarrowFallbackRanges));
    } else {
        r.text.assign(std::begin(kTextRanges), std::end(kTextRanges));
        r.fallback.assign(std::begin(kFallbackRanges), std::end(kFallbackRanges));
    }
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

void add_face(ImFontAtlas& atlas, Face face, float points, float pixels_per_point, bool oversample,
              bool merge, const ImWchar* ranges, const char* name) {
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
    cfg.OversampleH = oversample && pixels_per_point < 2 ? 2 : 1;
    cfg.OversampleV = 1;
    cfg.GlyphRanges = ranges;
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s %g", name, static_cast<double>(points));
    atlas.AddFont(&cfg);
}

bool baked_in(const Baked& b, const AtlasPlan& plan) { return b.tier == 0 || b.tier > plan.tier; }

// The baked size a size left out of the atlas is drawn from: the nearest one
// of its family at or above it (shrinking keeps edges sharper), else the
// largest below.
std::size_t source_of(std::size_t i, const AtlasPlan& plan) {
    std::size_t best = i;
    for (std::size_t j = 0; j < size_count(); ++j) {
        if (size_at(j).family != size_at(i).family || !baked_in(size_at(j), plan)) continue;
        if (best == i) {
            best = j;
            continue;
        }
        const float want = size_at(i).points, have = size_at(best).points, p = size_at(j).points;
        const bool above = p >= want, best_above = have >= want;
        if (above != best_above ? above : (above ? p < have : p > have)) best = j;
    }
    return best;
}

// A face of `source` drawn at `ratio` of its size from the same texels.
ImFont* scaled_face(const ImFont& source, float ratio) {
    ImFont* f = IM_NEW(ImFont)();
    *f = source;
    f->FontSize *= ratio;
    f->Ascent *= ratio;
    f->Descent *= ratio;
    f->FallbackAdvanceX *= ratio;
    for (float& advance : f->IndexAdvanceX) advance *= ratio;
    for (ImFontGlyph& g : f->Glyphs) {
        g.X0 *= ratio;
        g.Y0 *= ratio;
        g.X1 *= ratio;
        g.Y1 *= ratio;
        g.AdvanceX *= ratio;
    }
    f->FallbackGlyph = f->FindGlyphNoFallback(f->FallbackChar);
    return f;
}

// The toolkit chooses an atlas no wider than this (ImFontAtlasBuildWithStbTruetype).
constexpr int kWidestChosen = 4096;

// One bake of the atlas by `plan`; on return atlas.Fonts[i] draws size_at(i),
// whether baked or scaled from a neighbour.
bool bake(ImFontAtlas& atlas, const AtlasPlan& plan, float pixels_per_point, int max_side) {
    const Face regular{fonts::jakarta_regular, fonts::jakarta_regular_size};
    const Face bold{fonts::jakarta_bold, fonts::jakarta_bold_size};
    const Face sans{fonts::dejavu_sans, fonts::dejavu_sans_size};
    const Face mono{fonts::dejavu_sans_mono, fonts::dejavu_sans_mono_size};
    const Face symbols{fonts::symbola, fonts::symbola_size};
    atlas.Clear();
    // The toolkit picks the width from the glyphs' area; no wider than the device takes.
    atlas.TexDesiredWidth = max_side > 0 && max_side < kWidestChosen ? max_side : 0;
    Ranges& ranges = baked_ranges();
    make_ranges(ranges, plan.narrow);
    const ImWchar* text = ranges.text.data();
    const ImWchar* fallback = ranges.fallback.data();
    const float density = pixels_per_point * plan.density;
    const bool over = plan.oversample;
    for (std::size_t i = 0; i < size_count(); ++i) {
        const Baked& b = size_at(i);
        if (!baked_in(b, plan)) continue;
        switch (b.family) {
            case Family::Proportional:
                add_face(atlas, regular, b.points, density, over, false, text, "jakarta");
                add_face(atlas, sans, b.points, density, over, true, fallback, "dejavu");
                break;
            case Family::Strong:
                add_face(atlas, bold, b.points, density, over, false, text, "jakarta-bold");
                add_face(atlas, regular, b.points, density, over, true, text, "jakarta");
                add_face(atlas, sans, b.points, density, over, true, fallback, "dejavu");
                break;
            case Family::Monospace:
                add_face(atlas, mono, b.points, density, over, false, fallback, "dejavu-mono");
                if (ranges.met.size() > 1) {
                    add_face(atlas, sans, b.points, density, over, true, ranges.met.data(),
                             "dejavu");
                }
                break;
        }
        // what none of the faces above has, of the characters met (a merged
        // face adds only the glyphs its font still lacks)
        if (ranges.met.size() > 1) {
            add_face(atlas, symbols, b.points, density, over, true, ranges.met.data(), "symbola");
        }
    }
    if (!atlas.Build()) return false;
    ImVector<ImFont*> all;
    all.resize(static_cast<int>(size_count()));
    int next = 0;
    for (std::size_t i = 0; i < size_count(); ++i) {
        all[static_cast<int>(i)] = baked_in(size_at(i), plan) ? atlas.Fonts[next++] : nullptr;
    }
    for (std::size_t i = 0; i < size_count(); ++i) {
        if (all[static_cast<int>(i)] != nullptr) continue;
        const std::size_t from = source_of(i, plan);
        all[static_cast<int>(i)] =
            scaled_face(*all[static_cast<int>(from)], size_at(i).points / size_at(from).points);
    }
    atlas.Fonts.swap(all);
    return max_side <= 0 || (atlas.TexWidth <= max_side && atlas.TexHeight <= max_side);
}

// The plans tried, in order, until the atlas fits: first everything, then
// ever cheaper ones, each giving up less than the next.
std::vector<AtlasPlan> plans() {
    std::vector<AtlasPlan> all = {
        {false, true, 0, 1.0f},   // every size, every range, smooth small text
        {true, true, 0, 1.0f},    // the characters met instead of whole ranges
        {true, false, 0, 1.0f},   // no horizontal oversampling
        {true, false, 1, 1.0f},   // sizes close to a baked one drawn from it
        {true, false, 2, 1.0f},   // five sizes
    };
    for (float density = 0.85f; density > 0.2f; density *= 0.85f) {
        all.push_back({true, false, 2, density});  // coarser texels, drawn larger
    }
    return all;
}

}  // namespace

float atlas_size_for_em(float points, float units_per_em, float ascender, float descender) {
    if (units_per_em <= 0 || ascender - descender <= 0) return points;
    return points * (ascender - descender) / units_per_em;
}

bool install_fonts(ImGuiIO& io, float pixels_per_point, int max_texture_side) {
    ImFontAtlas& atlas = *io.Fonts;
    const std::vector<AtlasPlan> tried = plans();
    // A bake for the same scale and device starts where the last one fitted:
    // the characters met only ever grow.
    static float last_scale = 0;
    static int last_side = -1;
    static std::size_t last_fit = 0;
    std::size_t first = 0;
    if (last_scale == pixels_per_point && last_side == max_texture_side) first = last_fit;
    ++bakes();
    wanted_sizes().baked = wanted_sizes().asked.size();
    bool fits = false;
    std::size_t i = first;
    for (; i < tried.size(); ++i) {
        fits = bake(atlas, tried[i], pixels_per_point, max_texture_side);
        if (fits || !atlas.IsBuilt()) break;
    }
    if (i == tried.size()) --i;
    last_scale = pixels_per_point;
    last_side = max_texture_side;
    last_fit = i;
    plan_in_force() = tried[i];
    io.FontGlobalScale = 1.0f / (pixels_per_point * tried[i].density);
    io.FontDefault = atlas.Fonts.Size > 0 ? atlas.Fonts[0] : nullptr;
    return fits;
}

bool unlimited_atlas_serves(const ImFontAtlas& atlas, int max_texture_side) {
    // The first plan, which fits any device that takes its texture, is then
    // the one chosen; and with the width left to the toolkit, the same texels.
    return atlas.IsBuilt() && max_texture_side >= kWidestChosen &&
           atlas.TexWidth <= max_texture_side && atlas.TexHeight <= max_texture_side;
}

const AtlasPlan& atlas_plan() { return plan_in_force(); }

std::uint64_t atlas_bakes() { return bakes(); }

namespace {

bool lack_met_characters() {
    Ranges& r = baked_ranges();
    const MetCharacters& met = met_characters();
    if (r.generation == met.generation) return false;
    const bool lacking = std::any_of(met.characters.begin(), met.characters.end(), [&](char32_t c) {
        return !in_fixed_ranges(c, r.narrow) && !std::binary_search(r.added.begin(), r.added.end(), c);
    });
    if (!lacking) r.generation = met.generation;
    return lacking;
}

}  // namespace

bool fonts_lack_drawn_glyphs() {
    return wanted_sizes().asked.size() > wanted_sizes().baked || lack_met_characters();
}

bool has_size(Family family, float points) {
    const int held = ImGui::GetIO().Fonts->Fonts.Size;
    for (std::size_t i = 0; i < size_count() && static_cast<int>(i) < held; ++i) {
        if (size_at(i).family == family && std::fabs(size_at(i).points - points) <= 0.01f) {
            return true;
        }
    }
    return false;
}

void want_size(Family family, float points) {
    for (std::size_t i = 0; i < size_count(); ++i) {
        if (size_at(i).family == family && std::fabs(size_at(i).points - points) <= 0.01f) return;
    }
    wanted_sizes().asked.push_back(Baked{family, points, 1});
}

ImFont* font(Family family, float points) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int best = -1;
    float best_gap = 0;
    for (std::size_t i = 0; i < size_count() && static_cast<int>(i) < atlas.Fonts.Size; ++i) {
        if (size_at(i).family != family) continue;
        const float gap = std::fabs(size_at(i).points - points);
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
