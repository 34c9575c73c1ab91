// The display form of texts: utf8proc composes, FriBidi orders the line and
// shapes Arabic; a two-generation cache keeps each text's form for the frames
// that draw it again, and the characters met are recorded for the fonts.
#include "display_text.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "bidi.hpp"
#include "text.hpp"

namespace salvane {

namespace {

constexpr char32_t kArabicFirst = 0x0600, kArabicLast = 0x06FF;
// Hamza to Yeh, and the Arabic-Indic digits.
constexpr char32_t kArabicLettersFirst = 0x0621, kArabicLettersLast = 0x064A;
constexpr char32_t kArabicDigitsFirst = 0x0660, kArabicDigitsLast = 0x0669;
constexpr char32_t kTatweel = 0x0640;
constexpr char32_t kLam = 0x0644;
// The Lam-Alef ligatures, isolated and final, of Alef with madda, hamza above,
// hamza below and of the bare Alef.
constexpr char32_t kLamAlefFirst = 0xFEF5, kLamAlefLast = 0xFEFC;
// Beyond this, a character may lack a glyph or need composing or ordering.
constexpr char32_t kLastPlainCharacter = 0x017F;

// Directional marks and embeddings, the joiners, and the filler FriBidi
// leaves where a ligature took two letters: nothing to draw once the line is
// ordered and shaped.
bool left_out(char32_t c) {
    return c == 0x061C || (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool needs_ordering(std::u32string_view chars) {
    return std::any_of(chars.begin(), chars.end(), [](char32_t c) {
        const FriBidiCharType type = bidi::bidi_type(c);
        return FRIBIDI_IS_RTL(type) || FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type) ||
               type == FRIBIDI_TYPE_AN;
    });
}

// Plain: every character is Basic Latin, Latin-1 or Latin Extended-A, which
// need neither composing nor ordering and whose glyphs are always baked, and
// none is a NUL.
bool plain(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == 0) return false;
        if (b < 0x80) continue;
        // U+0080..U+017F are the two-byte sequences C2 80 .. C5 BF
        if (b < 0xC2 || b > 0xC5 || i + 1 == s.size()) return false;
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if ((next & 0xC0) != 0x80) return false;
        ++i;
    }
    return true;
}

struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Forms = std::unordered_map<std::string, std::string, TransparentHash, std::equal_to<>>;

// Texts met and their display form. A text met again moves into the current
// generation with its node, so views of it stay valid; a full current
// generation becomes the previous one, and only what was not met again in
// the meantime is forgotten.
class DisplayCache {
public:
    static constexpr std::size_t kGeneration = 8192;

    std::string_view get(std::string_view logical) {
        if (auto it = current_.find(logical); it != current_.end()) return it->second;
        if (auto it = previous_.find(logical); it != previous_.end()) {
            auto node = previous_.extract(it);
            return make_room().insert(std::move(node)).position->second;
        }
        std::string shown = visual_text(logical);
        note(code_points(logical));
        note(code_points(shown));
        return make_room().emplace(std::string(logical), std::move(shown)).first->second;
    }

    const MetCharacters& met() const { return met_; }

private:
    Forms& make_room() {
        if (current_.size() >= kGeneration) {
            previous_ = std::move(current_);
            current_ = Forms();
        }
        return current_;
    }

    void note(std::u32string_view chars) {
        for (const char32_t c : chars) note(c);
    }

    void note(char32_t c) {
        if (c <= kLastPlainCharacter || left_out(c) || !add(c)) return;
        if (c >= kArabicFirst && c <= kArabicLast && !arabic_alphabet_met_) {
            // The first Arabic character brings the alphabet and its digits:
            // the atlas is baked again once, not at every new letter typed.
            arabic_alphabet_met_ = true;
            for (char32_t l = kArabicLettersFirst; l <= kArabicLettersLast; ++l) note(l);
            for (char32_t d = kArabicDigitsFirst; d <= kArabicDigitsLast; ++d) note(d);
        }
        const FriBidiArabicProp joining = bidi::joining_type(c);
        if (FRIBIDI_IS_JOINING_TYPE_D(joining) || FRIBIDI_IS_JOINING_TYPE_R(joining)) {
            // its initial, medial and final forms, beside the isolated one
            const std::u32string letter(1, c), tatweel(1, kTatweel);
            for (const std::u32string& context :
                 {letter, letter + tatweel, tatweel + letter + tatweel, tatweel + letter}) {
                for (const char32_t form : code_points(visual_text(utf8_of(context)))) {
                    if (form != kTatweel) note(form);
                }
            }
        }
        if (c == kLam) {
            for (char32_t l = kLamAlefFirst; l <= kLamAlefLast; ++l) note(l);
        }
    }

    bool add(char32_t c) {
        auto& all = met_.characters;
        const auto at = std::lower_bound(all.begin(), all.end(), c);
        if (at != all.end() && *at == c) return false;
        all.insert(at, c);
        ++met_.generation;
        return true;
    }

    Forms current_;
    Forms previous_;
    MetCharacters met_;
    bool arabic_alphabet_met_ = false;
};

// The interface thread's cache: the texts it draws and the glyphs its font
// atlas holds are the toolkit's, whose context is global too.
DisplayCache& cache() {
    static DisplayCache instance;
    return instance;
}

}  // namespace

std::string with_nul_shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\0') {
            out += kNulShown;
        } else {
            out += c;
        }
    }
    return out;
}

std::string with_nul_stored(std::string_view shown) {
    std::string out;
    out.reserve(shown.size());
    const std::string_view mark = kNulShown;
    for (std::size_t i = 0; i < shown.size();) {
        if (shown.substr(i, mark.size()) == mark) {
            out += '\0';
            i += mark.size();
        } else {
            out += shown[i++];
        }
    }
    return out;
}

std::string visual_text(std::string_view logical) {
    std::u32string chars = code_points(composed_utf8(with_nul_shown(logical)));
    if (needs_ordering(chars)) {
        const auto length = static_cast<FriBidiStrIndex>(chars.size());
        std::u32string visual(chars.size(), U'\0');
        FriBidiParType direction = FRIBIDI_PAR_ON;
        static_assert(sizeof(FriBidiChar) == sizeof(char32_t));
        if (bidi::log2vis(reinterpret_cast<const FriBidiChar*>(chars.data()), length, &direction,
                          reinterpret_cast<FriBidiChar*>(visual.data())) != 0) {
            chars = std::move(visual);
        }
    }
    std::erase_if(chars, left_out);
    return utf8_of(chars);
}

std::string_view display_text(std::string_view logical) {
    if (plain(logical)) return logical;
    return cache().get(logical);
}

bool right_to_left(std::string_view logical) {
    if (plain(logical)) return false;
    for (const char32_t c : code_points(logical)) {
        const FriBidiCharType type = bidi::bidi_type(c);
        if (type == FRIBIDI_TYPE_LTR) return false;
        if (type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL) return true;
    }
    return false;
}

const MetCharacters& met_characters() { return cache().met(); }

// ---- the line being edited -----------------------------------------------------

std::size_t EditLine::place_after(std::size_t code_point) const {
    return static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), code_point) -
                                    bounds.begin());
}

std::size_t EditLine::place_before(std::size_t code_point) const {
    const auto after = std::upper_bound(bounds.begin(), bounds.end(), code_point);
    return static_cast<std::size_t>(after - bounds.begin()) - 1;
}

EditLine edit_line(std::u32string_view logical) {
    EditLine line;
    // The clusters, each composed on its own, so that every composed
    // character is known to come from one of them.
    std::u32string chars;
    std::vector<std::size_t> cluster_of;
    utf8proc_int32_t state = 0;
    std::size_t start = 0;
    const auto close_cluster = [&](std::size_t end) {
        const std::u32string composed = code_points(
            composed_utf8(with_nul_shown(utf8_of(logical.substr(start, end - start)))));
        chars += composed;
        cluster_of.insert(cluster_of.end(), composed.size(), line.bounds.size() - 1);
        line.bounds.push_back(end);
        start = end;
    };
    for (std::size_t i = 1; i < logical.size(); ++i) {
        if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(logical[i - 1]),
                                             static_cast<utf8proc_int32_t>(logical[i]), &state)) {
            close_cluster(i);
        }
    }
    if (!logical.empty()) close_cluster(logical.size());

    std::u32string visual = chars;
    std::vector<FriBidiStrIndex> to_logical(chars.size());
    std::vector<FriBidiLevel> levels(chars.size(), 0);
    for (std::size_t i = 0; i < chars.size(); ++i) to_logical[i] = static_cast<FriBidiStrIndex>(i);
    if (needs_ordering(chars)) {
        FriBidiParType direction = FRIBIDI_PAR_ON;
        if (bidi::log2vis(reinterpret_cast<const FriBidiChar*>(chars.data()),
                          static_cast<FriBidiStrIndex>(chars.size()), &direction,
                          reinterpret_cast<FriBidiChar*>(visual.data()), to_logical.data(),
                          levels.data()) != 0) {
            line.rtl = FRIBIDI_IS_RTL(direction);
        } else {
            visual = chars;
            for (std::size_t i = 0; i < chars.size(); ++i) {
                to_logical[i] = static_cast<FriBidiStrIndex>(i);
            }
            std::fill(levels.begin(), levels.end(), FriBidiLevel{0});
        }
    }

    // The pieces: visual characters of one cluster side by side. The filler
    // FriBidi leaves where a ligature took two letters gives its cluster to
    // the ligature's piece.
    std::vector<std::size_t> filled;
    for (std::size_t v = 0; v < visual.size(); ++v) {
        const auto l = static_cast<std::size_t>(to_logical[v]);
        const std::size_t cluster = cluster_of[l];
        if (left_out(visual[v])) {
            if (visual[v] == 0xFEFF) filled.push_back(cluster);
            continue;
        }
        const std::size_t begin = line.shown.size();
        line.shown += utf8_of(std::u32string_view(&visual[v], 1));
        if (!line.pieces.empty() && line.pieces.back().end == begin &&
            line.pieces.back().first == cluster && line.pieces.back().last == cluster) {
            line.pieces.back().end = line.shown.size();
        } else {
            line.pieces.push_back(
                EditLine::Piece{begin, line.shown.size(), cluster, cluster, (levels[l] & 1) != 0});
        }
    }
    for (const std::size_t cluster : filled) {
        for (EditLine::Piece& piece : line.pieces) {
            if (piece.last + 1 == cluster) {
                piece.last = cluster;
                break;
            }
            if (piece.first == cluster + 1) {
                piece.first = cluster;
                break;
            }
        }
    }
    return line;
}

CaretPlaces::CaretPlaces(const EditLine& line, const std::vector<float>& widths)
    : clusters_(line.clusters()) {
    std::vector<bool> drawn(clusters_.size(), false);
    float x = 0;
    for (std::size_t p = 0; p < line.pieces.size(); ++p) {
        const EditLine::Piece& piece = line.pieces[p];
        const float width = p < widths.size() ? widths[p] : 0;
        // a piece drawing several clusters (a ligature) shares its width out
        const auto count = static_cast<float>(piece.last - piece.first + 1);
        for (std::size_t c = piece.first; c <= piece.last && c < clusters_.size(); ++c) {
            const auto i = static_cast<float>(c - piece.first);
            const float left = piece.rtl ? x + width - (i + 1) * width / count : x + i * width / count;
            const Extent extent{left, left + width / count, piece.rtl};
            if (drawn[c]) {
                clusters_[c].left = std::min(clusters_[c].left, extent.left);
                clusters_[c].right = std::max(clusters_[c].right, extent.right);
            } else {
                clusters_[c] = extent;
                drawn[c] = true;
            }
        }
        x += width;
    }
    // A cluster with nothing to draw (a directional mark) stands where the
    // caret after the cluster before it does.
    for (std::size_t c = 0; c < clusters_.size(); ++c) {
        if (drawn[c]) continue;
        float at = line.rtl ? x : 0;
        if (c > 0) {
            // the trailing edge of the cluster before
            const Extent& before = clusters_[c - 1];
            at = before.rtl ? before.left : before.right;
        } else {
            for (std::size_t next = 1; next < clusters_.size(); ++next) {
                if (drawn[next]) {
                    at = clusters_[next].rtl ? clusters_[next].right : clusters_[next].left;
                    break;
                }
            }
        }
        clusters_[c] = Extent{at, at, line.rtl};
    }
}

float CaretPlaces::x(std::size_t place) const {
    if (place < clusters_.size()) {
        const Extent& e = clusters_[place];
        return e.rtl ? e.right : e.left;
    }
    if (clusters_.empty()) return 0;
    const Extent& last = clusters_.back();
    return last.rtl ? last.left : last.right;
}

std::size_t CaretPlaces::at(float x) const {
    std::size_t best = 0;
    for (std::size_t place = 1; place <= clusters_.size(); ++place) {
        if (std::abs(this->x(place) - x) < std::abs(this->x(best) - x)) best = place;
    }
    return best;
}

std::size_t CaretPlaces::beside(std::size_t place, int side) const {
    constexpr float kSame = 0.01f;
    const float from = x(place);
    std::size_t best = place;
    float best_x = 0;
    const auto distance = [place](std::size_t p) { return p > place ? p - place : place - p; };
    for (std::size_t p = 0; p <= clusters_.size(); ++p) {
        const float px = x(p);
        if (side * (px - from) <= kSame) continue;
        const bool nearer = best == place || side * (best_x - px) > kSame;
        const bool as_near = best != place && std::abs(best_x - px) <= kSame;
        if (nearer || (as_near && distance(p) < distance(best))) {
            best = p;
            best_x = px;
        }
    }
    return best;
}

std::size_t CaretPlaces::left_of(std::size_t place) const { return beside(place, -1); }

std::size_t CaretPlaces::right_of(std::size_t place) const { return beside(place, +1); }

std::vector<std::pair<float, float>> CaretPlaces::spans(std::size_t from, std::size_t to) const {
    std::vector<std::pair<float, float>> out;
    for (std::size_t c = std::min(from, to); c < std::max(from, to) && c < clusters_.size(); ++c) {
        if (clusters_[c].left < clusters_[c].right) {
            out.emplace_back(clusters_[c].left, clusters_[c].right);
        }
    }
    std::sort(out.begin(), out.end());
    std::vector<std::pair<float, float>> merged;
    for (const auto& span : out) {
        if (!merged.empty() && span.first <= merged.back().second + 0.01f) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

}  // namespace salvane
