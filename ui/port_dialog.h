// The port selection and the interface error dialogs.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void choosePort(Machine& pc, AppState& app);

void showInterfaceError(Machine& pc, AppState& app);

void applyPortChoice(Machine& pc, AppState& app, int portNumber);

}  // namespace pk7
