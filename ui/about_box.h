// The About panel.
#pragma once

#include <string_view>

#include "platform/graphics.h"

namespace pk7 {

// Draws the whole panel over the counters area, in French for "FR" and in English otherwise.
// Draws only: no waiting, no input, no state changed; leaves the drawing colour brown.
void showAbout(Graphics& gfx, std::string_view language);

}  // namespace pk7
