// The widget kit's buttons: the action button, the tool and pill buttons, the
// icon button, and the wizard's step indicator. Each widget lays itself out at
// the toolkit's cursor in the current window, paints, registers with the
// keyboard focus and returns what happened this frame; none keeps state of its
// own. The rest of the kit: texts.hpp, text_field.hpp, layout.hpp, pixel_grid.hpp.
#pragma once

#include <string_view>

#include "kit/palette.hpp"
#include "kit/texts.hpp"

namespace salvane {

// min_width kAuto: as wide as the label plus 32 points.
Response react_btn(float min_width, float min_height, float label_points, std::string_view label,
                   bool secondary, bool enabled);
bool tool_btn(std::string_view label, Color text_color, Color fill, Color border);
bool pill_btn(std::string_view label, Color text_color, Color fill, Color border);
Response icon_btn(std::string_view glyph, Color color, Color hover_color, Color hover_fill,
                  std::string_view tooltip);
// One wizard step: disc, label and, for index 0 and 1, the connector.
void step_dot(int index, std::string_view label, int current);
// Width step_dot takes for a label.
float step_dot_width(int index, std::string_view label);

}  // namespace salvane
