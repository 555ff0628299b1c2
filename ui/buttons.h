// Button faces and the drawing of every button in each of its states. A button is a saved face
// blitted at its place with its label drawn over it; every drawing leaves the drawing colour
// of its last label piece (white, except the released "?" and a pressed port button: red).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

enum class ButtonLook { Released, Pressed };

// Draws the eight faces (wide, small, arrows up and down, each raised and sunken) at scratch
// places of a cleared screen and grabs them into app.images; the caller clears the screen.
void buildButtonImages(Machine& pc, AppState& app);

// Quit at (175,20).
void drawQuitButton(Graphics& gfx, const ScreenImages& images, ButtonLook look);
inline void drawQuitButton(Machine& pc, AppState& app, ButtonLook look) {
    drawQuitButton(pc.gfx, app.images, look);
}

// Start at (255,20) and Stop at (335,20): Idle both raised, Running Start sunken, Stopped Stop
// sunken.
void drawStartStop(Graphics& gfx, const ScreenImages& images, StartStopState state);
inline void drawStartStop(Machine& pc, AppState& app, StartStopState state) {
    drawStartStop(pc.gfx, app.images, state);
}

// Com at (415,20).
void drawComButton(Graphics& gfx, const ScreenImages& images, ButtonLook look);
inline void drawComButton(Machine& pc, AppState& app, ButtonLook look) {
    drawComButton(pc.gfx, app.images, look);
}

// Reset at (495,20) with its label at (labelX,26): 497 at start-up and while resetting, 498
// after the reset restart.
void drawResetButton(Graphics& gfx, const ScreenImages& images, ButtonLook look, int labelX);
inline void drawResetButton(Machine& pc, AppState& app, ButtonLook look, int labelX) {
    drawResetButton(pc.gfx, app.images, look, labelX);
}

// The "?" button at (570,20).
void drawHelpButton(Graphics& gfx, const ScreenImages& images, ButtonLook look);
inline void drawHelpButton(Machine& pc, AppState& app, ButtonLook look) {
    drawHelpButton(pc.gfx, app.images, look);
}

// The four raised "Com n" buttons of the port dialog on y 250, 50 pixels apart from x 230.
void drawPortButtons(Graphics& gfx, const ScreenImages& images);
inline void drawPortButtons(Machine& pc, AppState& app) {
    drawPortButtons(pc.gfx, app.images);
}

// The port dialog's button n (1 to 4), sunken.
void drawPortButtonPressed(Graphics& gfx, const ScreenImages& images, int portNumber);
inline void drawPortButtonPressed(Machine& pc, AppState& app, int portNumber) {
    drawPortButtonPressed(pc.gfx, app.images, portNumber);
}

}  // namespace pk7
