// The text fields: the toolkit's single-line field drawn with its text in
// display form while edited too, the caret, the arrows, Backspace, Delete and
// clicks moving over what is drawn; and the kit's framed input with its hint.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "kit/palette.hpp"
#include "kit/texts.hpp"

namespace salvane {

// The toolkit's single-line text field on `buffer` under the label `id`, in
// the pushed font, which is the proportional one at `points`. While the field
// is not being edited its text is drawn in display form (display_text) in
// `color`; while it is, the toolkit draws the logical text, so that the cursor
// and the selection move character by character as typed. Returns true when
// the text changed.
// A text holding NUL characters is edited whole, each NUL shown as kNulShown
// (display_text.hpp) and stored back as a NUL.
bool text_field(const char* id, std::string& buffer, float points, Color color);

Response input_ui(std::string& buffer, std::string_view hint, float width);
// The frame of a hovered widget in the light theme: what the border of a
// single-line text field becomes while the pointer is over it and it has not
// the keyboard focus.
inline constexpr Color kFieldHoverBorder = Color{105, 105, 105, 255};
// Paints that border over a field drawn with the theme's frame, min to max.
void paint_field_hover_border(ImDrawList* list, ImVec2 min, ImVec2 max);

}  // namespace salvane
