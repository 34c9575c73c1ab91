// FriBidi linked into the program.
#include "bidi.hpp"

namespace salvane::bidi {

// With FriBidi linked in there is nothing to load, so the folder is ignored and loading never
// fails.
std::expected<void, std::string> load(const std::filesystem::path&) { return {}; }

std::expected<void, std::string> ready() { return {}; }

FriBidiCharType bidi_type(FriBidiChar c) { return fribidi_get_bidi_type(c); }

FriBidiArabicProp joining_type(FriBidiChar c) { return fribidi_get_joining_type(c); }

FriBidiLevel log2vis(const FriBidiChar* logical, FriBidiStrIndex length,
                     FriBidiParType* direction, FriBidiChar* visual,
                     FriBidiStrIndex* visual_to_logical, FriBidiLevel* levels) {
    // The null argument is FriBidi's logical-to-visual position list, which this interface never
    // asks for; the other two optional outputs pass straight through.
    return fribidi_log2vis(logical, length, direction, visual, nullptr, visual_to_logical, levels);
}

}  // namespace salvane::bidi
