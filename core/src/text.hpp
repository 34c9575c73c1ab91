// Unicode helpers on UTF-8 texts shared by the scan and the window: full
// upper- and lower-casing, composition, and repair of invalid bytes. Every byte that is not
// part of a valid UTF-8 sequence reads as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace salvane {

// Upper case of every letter; ß and the Latin ligatures become several letters.
std::string upper_utf8(std::string_view text);
// İ (U+0130) lowers to i and a combining dot above, as full lower-casing says.
std::string lower_utf8(std::string_view text);
// The text composed (NFC), each invalid byte as U+FFFD: an accent stored as a
// letter and a combining mark reads as the accented letter.
std::string composed_utf8(std::string_view text);
// The code points of the text, U+FFFD for each invalid byte.
std::u32string code_points(std::string_view text);
// The code points written in UTF-8.
std::string utf8_of(std::u32string_view chars);
// The text with each invalid byte replaced by U+FFFD.
std::string repair_utf8(std::string_view text);
// A count as French writes it: its digits grouped by thousands with no-break
// spaces ("1 586").
std::string grouped_digits(std::uint64_t value);

}  // namespace salvane
