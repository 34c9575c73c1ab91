// How a text from the payroll folder or typed by the user is drawn: composed
// (NFC), and with Arabic letters joined and right-to-left runs in their visual
// order. Only the screen sees this form; what is stored, searched and packed
// stays the logical text. Also the record of the characters met in drawn
// texts, from which the font atlas bakes the glyphs it lacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace salvane {

// A NUL (U+0000) in a name has no glyph, and the toolkit's text fields end
// their text at it: it is drawn, printed and edited as this mark, U+2400 (␀).
// The texts of either form; `with_nul_stored` gives back what `with_nul_shown`
// was given.
inline constexpr const char* kNulShown = "\u2400";
std::string with_nul_shown(std::string_view text);
std::string with_nul_stored(std::string_view shown);

// The text as drawn from left to right: each invalid UTF-8 byte as U+FFFD,
// each NUL as kNulShown, the text composed (NFC), and, when it holds
// right-to-left letters, FriBidi's visual order of the line (the paragraph's
// direction taken from its first strong letter) with Arabic letters in their
// joined presentation forms and the Lam-Alef ligatures; directional marks and
// joiners, needed no more once the line is ordered and shaped, are left out.
std::string visual_text(std::string_view logical);

// visual_text through a cache, for the frames. A text of Basic Latin, Latin-1
// and Latin Extended-A alone, without NUL, is its own display form and comes
// back as given; any other is converted once. The view stays valid until
// display_text has been asked for a great many other texts, so use it at once.
std::string_view display_text(std::string_view logical);

// True when the first letter of the text with a direction of its own writes
// right to left (Arabic, Hebrew…): its line then reads from the right.
bool right_to_left(std::string_view logical);

// The characters beyond Latin Extended-A met by display_text, in the texts it
// was given or gave back; with the first Arabic character, the Arabic alphabet
// and digits, and every joined form of each Arabic letter (so that a name typed
// letter by letter, or a letter in a new place, needs no new glyph). Sorted,
// and it only grows; `generation` changes whenever a character is added.
struct MetCharacters {
    std::vector<char32_t> characters;
    std::uint64_t generation = 0;
};
const MetCharacters& met_characters();

// A line being edited, laid out as it is drawn. The logical text is cut into
// clusters (a letter with the marks written over or under it, an emoji with
// its modifiers), which the caret never splits; the display form is cut into
// pieces, each drawing one or more whole clusters.
struct EditLine {
    struct Piece {
        std::size_t begin = 0, end = 0;  // its bytes in `shown`
        std::size_t first = 0, last = 0;  // the clusters it draws, in logical order
        bool rtl = false;                 // inside a right-to-left run
    };
    // The code point where each cluster starts, then the text's length: the
    // caret's places in the logical text.
    std::vector<std::size_t> bounds{0};
    std::string shown;          // what visual_text gives for the same text
    std::vector<Piece> pieces;  // from left to right
    bool rtl = false;           // the line reads from the right

    std::size_t clusters() const { return bounds.size() - 1; }
    // The caret place (an index into `bounds`) at or after, or at or before,
    // a code point of the logical text.
    std::size_t place_after(std::size_t code_point) const;
    std::size_t place_before(std::size_t code_point) const;
};
EditLine edit_line(std::u32string_view logical);

// Where an EditLine's caret stands and its selection lies, in the units of
// `widths`, the drawn width of each of its pieces, the line starting at 0. A
// place is an index into the line's `bounds`. Before a cluster the caret
// stands on that cluster's leading edge (its right edge when it is written
// right to left), and at the end on the last cluster's trailing edge.
class CaretPlaces {
public:
    CaretPlaces(const EditLine& line, const std::vector<float>& widths);

    float x(std::size_t place) const;
    // The place whose caret stands nearest to x (the first of those as near).
    std::size_t at(float x) const;
    // The place drawn next to the left or to the right of `place` (the one
    // logically nearest among those at the same x); `place` itself at an end.
    std::size_t left_of(std::size_t place) const;
    std::size_t right_of(std::size_t place) const;
    // The spans, left to right and merged where they touch, that draw the
    // clusters between two places.
    std::vector<std::pair<float, float>> spans(std::size_t from, std::size_t to) const;

private:
    struct Extent {
        float left = 0, right = 0;
        bool rtl = false;
    };
    std::size_t beside(std::size_t place, int side) const;

    std::vector<Extent> clusters_;
};

}  // namespace salvane
