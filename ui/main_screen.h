// The fixed main screen and the small painting helpers.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graphics.h"
#include "state/app_state.h"

namespace pk7 {

// Builds every saved image of `images` and leaves the start-up screen: blue background,
// title bar with its buttons, empty status strip, black trace window in the cyan work area,
// the light grey control panel with the empty delay box, the histogram area with its hour
// scale. Ends with the drawing colour light grey.
void buildMainScreen(Graphics& gfx, ScreenImages& images);

// The fixed frames of the status strip, work area, histogram area and title bar, the panel's
// grey, the hour scale and the released Quit button.
void drawFrames(Graphics& gfx, const ScreenImages& images);

// Flood fill in blue from (10,20): the whole screen when it has just been cleared.
void paintBackground(Graphics& gfx);

// Cyan over the work area (30,100)-(608,356); leaves the drawing colour cyan.
void clearWorkArea(Graphics& gfx);

// The control panel emptied: light grey over (320,110)-(575,347) inside its white outline
// (319,109)-(576,347); leaves the drawing colour white.
void clearControlPanel(Graphics& gfx);

// Light grey over the message area (110,65)-(608,85); leaves the drawing colour light grey.
void clearStatusMessage(Graphics& gfx);

}  // namespace pk7
