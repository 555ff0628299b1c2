// The port selection and the interface error dialogs.
#pragma once

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Asks for the interface's serial port; the caller sets `comPortName` to "*" first. Ends with
// a port chosen (`comPortName` "COMn", `portBase` set, `samplingCount` 0, `keyCode` 33), Quit
// (`comPortName` " ", `keyCode` 27) or Reset (`comPortName` " ", `language` " ", `keyCode` 19);
// always with `scanTimeKnown` 0 and both thresholds 70. A pending 27 or 45 in `keyCode` ends it
// at once. After `showInterfaceError` the error explanation stays on the work area.
void choosePort(Machine& pc, AppState& app);

// On an unattended station (no window), after the interface error: waits, saying so on the
// notices, then chooses the failed port again by itself; an exit key during the wait is Quit.
// The pause before try n+1 (n tries before) starts at FIRST_RETRY_PAUSE_S and doubles up to
// LONGEST_RETRY_PAUSE_S.
inline constexpr int FIRST_RETRY_PAUSE_S = 15;
inline constexpr int LONGEST_RETRY_PAUSE_S = 600;
int portRetryPauseS(int triesBefore);

// Explains a calibration that found no signal and leaves the port buttons for a new choice:
// empties the settings file, sets `comPortName` "*" and `portBase` PORT_ERROR_MARK.
void showInterfaceError(Machine& pc, AppState& app);

// Accepts the port named by `comPortName` (when it names one): its button pressed, `portBase`
// set; releases the Com button, clears the status message, `samplingCount` 0, `keyCode` 33.
void applyPortChoice(Machine& pc, AppState& app);

}  // namespace pk7
