// Small pieces shared by the screens and dialogs: painted runs and the waits of a station nobody
// watches.
#pragma once

#include <ostream>
#include <string_view>

#include "platform/graphics.h"
#include "platform/machine.h"

namespace pk7::dialog {

// Paints x1..x2 by y1..y2 (inclusive) as one-pixel vertical lines; leaves `colour` drawing.
inline void paintColumns(Graphics& gfx, int x1, int x2, int y1, int y2, int colour) {
    gfx.setDrawColor(colour);
    gfx.drawColumns(x1, x2, y1, y2);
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

}  // namespace pk7::dialog
