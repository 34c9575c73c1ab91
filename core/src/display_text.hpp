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

// The text as drawn from left to right: each invalid UTF-8 byte as U+FFFD, the
// text composed (NFC), and, when it holds right-to-left letters, FriBidi's
// visual order of the line (the paragraph's direction taken from its first
// strong letter) with Arabic letters in their joined presentation forms and
// the Lam-Alef ligatures; directional marks and joiners, needed no more once
// the line is ordered and shaped, are left out.
std::string visual_text(std::string_view logical);

// visual_text through a cache, for the frames. A text of Basic Latin, Latin-1
// and Latin Extended-A alone is its own display form and comes back as given;
// any other is converted once. The view stays valid until display_text has
// been asked for a great many other texts, so use it at once.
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

}  // namespace salvane
