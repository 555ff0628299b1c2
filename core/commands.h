// The keyboard and mouse commands of the acquisition screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Runs the command tests in order on this pass's key and pointer; several may act. Stop waits
// here, without sampling, until the acquisition resumes. ResetRestart once the reset's file work
// is done, PortRestart for Com (also while stopped), ShutdownPoint for Quit, else Continue.
Flow dispatchCommands(Machine& pc, AppState& app);

// Reads every waiting key into keyCode; ShutdownPoint on an exit key (isExitKey), with
// keyCode holding it.
Flow drainKeyboard(Machine& pc, UiState& ui);

}  // namespace pk7
