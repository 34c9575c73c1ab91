// The typefaces embedded in the programs as byte arrays, generated at build
// time (cmake/fonts.cmake): Plus Jakarta Sans Regular and Bold for text,
// DejaVu Sans for the characters they lack, DejaVu Sans Mono for monospace,
// Symbola for the characters met that DejaVu lacks (most emoji).
#pragma once

#include <cstddef>

namespace salvane::fonts {

extern const unsigned char jakarta_regular[];
extern const std::size_t jakarta_regular_size;
extern const unsigned char jakarta_bold[];
extern const std::size_t jakarta_bold_size;
extern const unsigned char dejavu_sans[];
extern const std::size_t dejavu_sans_size;
extern const unsigned char dejavu_sans_mono[];
extern const std::size_t dejavu_sans_mono_size;
extern const unsigned char symbola[];
extern const std::size_t symbola_size;

}  // namespace salvane::fonts
