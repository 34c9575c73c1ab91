// The display form of texts: utf8proc composes, FriBidi orders the line and
// shapes Arabic; a two-generation cache keeps each text's form for the frames
// that draw it again, and the characters met are recorded for the fonts.
#include "display_text.hpp"

#include <utf8proc.h>

#include <algorithm>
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

std::string encode(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (const char32_t c : chars) {
        utf8proc_uint8_t buf[4];
        const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return out;
}

bool needs_ordering(std::u32string_view chars) {
    return std::any_of(chars.begin(), chars.end(), [](char32_t c) {
        const FriBidiCharType type = bidi::bidi_type(c);
        return FRIBIDI_IS_RTL(type) || FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type) ||
               type == FRIBIDI_TYPE_AN;
    });
}

// Plain: every character is Basic Latin, Latin-1 or Latin Extended-A, which
// need neither composing nor ordering and whose glyphs are always baked.
bool plain(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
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
                for (const char32_t form : code_points(visual_text(encode(context)))) {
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

std::string visual_text(std::string_view logical) {
    std::u32string chars = code_points(composed_utf8(logical));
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
    return encode(chars);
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

}  // namespace salvane
