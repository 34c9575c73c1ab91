// The few FriBidi functions that the display of texts uses. On Linux FriBidi
// is linked in (bidi_posix.cpp); on Windows it is libfribidi-0.dll beside the
// program, which its licence lets the user replace, loaded at run time
// (bidi_win.cpp) so that a program started without it, from inside the zip
// say, can still tell the user what to do rather than leave it to a system
// error.
#pragma once

#include <fribidi.h>

#include <expected>
#include <filesystem>
#include <string>

namespace salvane::bidi {

// FriBidi taken from `folder` (on Windows its DLL there; linked in elsewhere,
// where this always succeeds), unless it is at hand already; else, in French,
// why not and what to do.
std::expected<void, std::string> load(const std::filesystem::path& folder);

// FriBidi taken from the program's own folder, tried once.
std::expected<void, std::string> ready();

// FriBidi's fribidi_get_bidi_type, fribidi_get_joining_type and
// fribidi_log2vis (of its optional outputs, the logical place of each visual
// one and the level of each logical one, when asked). Called before FriBidi
// is at hand, they first try ready(); should that fail, every character is
// left to right and not joined, and the line keeps its order.
FriBidiCharType bidi_type(FriBidiChar c);
FriBidiArabicProp joining_type(FriBidiChar c);
FriBidiLevel log2vis(const FriBidiChar* logical, FriBidiStrIndex length,
                     FriBidiParType* direction, FriBidiChar* visual,
                     FriBidiStrIndex* visual_to_logical = nullptr, FriBidiLevel* levels = nullptr);

}  // namespace salvane::bidi
