// A bilingual text whose French and English wordings may stand at different places, and its
// drawing: the one record of the dialogs and the panels.
#pragma once

#include <string_view>

#include "platform/cp437.h"
#include "platform/graphics.h"

namespace pk7 {

struct PlacedText {
    BilingualText text;
    int frenchX, frenchY;
    int englishX, englishY;
};

// Draws the wording of `language` at its place, in the current drawing colour; the same one
// test as pick(): French for "FR" exactly, English for anything else.
inline void drawPlaced(Graphics& gfx, const PlacedText& placed, std::string_view language) {
    if (language == "FR") {
        gfx.drawText(placed.frenchX, placed.frenchY, placed.text.french);
    } else {
        gfx.drawText(placed.englishX, placed.englishY, placed.text.english);
    }
}

}  // namespace pk7
