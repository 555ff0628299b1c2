// Small pieces shared by the dialogs: placed bilingual texts, painted runs, hit tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace pk7::dialog {

// A bilingual text whose French and English wordings may stand at different places.
struct PlacedText {
    BilingualText text;
    int frenchX, frenchY;
    int englishX, englishY;
};

// Draws the wording of `language` at its place, in the current drawing colour.
inline void drawPlaced(Machine& pc, const PlacedText& placed, std::string_view language) {
    if (language == "FR") {
        pc.gfx.drawText(placed.frenchX, placed.frenchY, placed.text.french);
    } else {
        pc.gfx.drawText(placed.englishX, placed.englishY, placed.text.english);
    }
}

// Paints x1..x2 by y1..y2 (inclusive) as one-pixel vertical lines; leaves `colour` drawing.
inline void paintColumns(Machine& pc, int x1, int x2, int y1, int y2, int colour) {
    pc.gfx.setDrawColor(colour);
    for (int x = x1; x <= x2; ++x) pc.gfx.drawLine(x, y1, x, y2);
}

// On a station nobody watches, says once that `screen` waits for a person, and the way out.
inline void sayNeedsAPerson(Machine& pc, std::string_view screen) {
    if (pc.unattendedNotices == nullptr) return;
    *pc.unattendedNotices << screen
                          << " waits for a person and there is no window: set the station up with"
                             " \"pk7-setup FILE\", or run Pelkorv7 once with a window; a stop"
                             " signal (SIGTERM) ends the program\n"
                          << std::flush;
}

// One look of a dialog's wait loop: without a window nobody can type or click, only a quit can
// come, and it may wait a tenth of a second, so the wait costs next to nothing.
inline void idleIfUnattended(Machine& pc) {
    if (pc.unattendedNotices != nullptr) pc.pauseMs(100);
}

// Both bounds included.
constexpr bool within(int x, int y, int x1, int y1, int x2, int y2) {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

// Both bounds excluded.
constexpr bool strictlyWithin(int x, int y, int x1, int y1, int x2, int y2) {
    return x > x1 && x < x2 && y > y1 && y < y2;
}

}  // namespace pk7::dialog
