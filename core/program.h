// The main program: start-up, configuration cycle, acquisition loop, restarts and shutdown.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

// Runs the whole program on the machine; returns the exit code.
int runPelkorv7(Machine& pc);

Flow runConfigurationCycle(Machine& pc, AppState& app);

Flow startAcquisition(Machine& pc, AppState& app);

Flow acquisitionPass(Machine& pc, AppState& app);

void shutdownProgram(Machine& pc, AppState& app);

}  // namespace pk7
