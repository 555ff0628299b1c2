// The station's state for onlookers (the web pages): copied to the machine's board between
// sampling windows. Nothing at all happens without a board; nothing here writes a file.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"
#include "web/station_status.h"

namespace pk7 {

// After each acquisition pass (`newEchoes` counted in it): counts the window, publishes when due.
void reportPass(Machine& pc, const AppState& app, EchoCount newEchoes);
// Now and then during a calibration: its screen and figures, published when due, with the
// seconds it has had no edge from the box.
void reportCalibration(Machine& pc, const AppState& app, std::int64_t noSignalSeconds);
// A change of state the page must show at once (calibrating, interface error, stopped).
void reportState(Machine& pc, const AppState& app, StationState state);

}  // namespace pk7
