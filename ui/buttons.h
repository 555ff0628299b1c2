// Button faces and the drawing of every button in each of its states.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

enum class ButtonLook { Released, Pressed };

void buildButtonImages(Machine& pc, AppState& app);

void drawQuitButton(Machine& pc, AppState& app, ButtonLook look);

void drawStartStop(Machine& pc, AppState& app, StartStopState state);

void drawComButton(Machine& pc, AppState& app, ButtonLook look);

void drawResetButton(Machine& pc, AppState& app, ButtonLook look, int labelX);

void drawHelpButton(Machine& pc, AppState& app, ButtonLook look);

void drawPortButtons(Machine& pc, AppState& app);

void drawPortButtonPressed(Machine& pc, AppState& app, int portNumber);

}  // namespace pk7
