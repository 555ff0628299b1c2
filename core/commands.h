// The keyboard and mouse commands of the acquisition screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

// Runs the command tests in order on this pass's key and pointer.
Flow dispatchCommands(Machine& pc, AppState& app);

// Reads every waiting key into keyCode; an exit key leads to the shutdown point.
Flow drainKeyboard(Machine& pc, AppState& app);

}  // namespace pk7
