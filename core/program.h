// The main program: start-up, the configuration cycle, the acquisition loop, the restarts and
// the shutdown. Each phase returns the Flow it hands over to; runPelkorv7 is the one place that
// turns those outcomes into restarts and the shutdown.
#pragma once

#include <functional>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Told of each echo the station counts, as it counts it, with the clock at the end of the
// counting point's window: what benchmarks and tests hold against the box's truth.
using EchoCounted = std::function<void()>;

// Runs the whole program on the machine; returns the exit code (0).
int runPelkorv7(Machine& pc);
int runPelkorv7(Machine& pc, const EchoCounted& onEcho);

// Defaults, settings, language, observer, day files, port, calibration. Continue: acquisition
// set-up follows; otherwise InterfaceFailure or ShutdownPoint.
Flow runConfigurationCycle(Machine& pc, AppState& app);
// Continue, or ShutdownPoint for an exit key pending when it ends.
Flow startAcquisition(Machine& pc, AppState& app);
class EventLog;

// One trace point. Continue, Recalibrate, PortRestart, ResetRestart or ShutdownPoint. With
// `events`, each counted echo is followed into the event record.
Flow acquisitionPass(Machine& pc, AppState& app, const EchoCounted& onEcho = {},
                     EventLog* events = nullptr);

void shutdownProgram(Machine& pc, AppState& app);

}  // namespace pk7
