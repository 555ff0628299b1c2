// Button faces and the drawing of every button in each of its states. A button is a saved face
// blitted at its place with its label drawn over it; every drawing leaves the drawing colour
// of its last label piece (white, except the released "?" and a pressed port button: red).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graphics.h"
#include "state/app_state.h"

namespace pk7 {

enum class ButtonLook { Released, Pressed };

// Draws the eight faces (wide, small, arrows up and down, each raised and sunken) at scratch
// places of a cleared screen and grabs them into `images`; the caller clears the screen.
void buildButtonImages(Graphics& gfx, ScreenImages& images);

// Quit at (175,20).
void drawQuitButton(Graphics& gfx, const ScreenImages& images, ButtonLook look);

// Start at (255,20) and Stop at (335,20): Idle both raised, Running Start sunken, Stopped Stop
// sunken.
void drawStartStop(Graphics& gfx, const ScreenImages& images, StartStopState state);

// Com at (415,20).
void drawComButton(Graphics& gfx, const ScreenImages& images, ButtonLook look);

// Reset at (495,20) with its label at (labelX,26): 497 at start-up and while resetting, 498
// after the reset restart.
void drawResetButton(Graphics& gfx, const ScreenImages& images, ButtonLook look, int labelX);

// The "?" button at (570,20).
void drawHelpButton(Graphics& gfx, const ScreenImages& images, ButtonLook look);

// The four raised "Com n" buttons of the port dialog on y 250, 50 pixels apart from x 230.
void drawPortButtons(Graphics& gfx, const ScreenImages& images);

// The port dialog's button n (1 to 4), sunken.
void drawPortButtonPressed(Graphics& gfx, const ScreenImages& images, int portNumber);

}  // namespace pk7
