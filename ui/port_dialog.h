// The port selection and the interface error dialogs.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// An unattended station's next try of the port whose interface failed: the port, and the
// pause before it.
struct PortRetry {
    std::string port;  // "COM1".."COM4"
    int pauseS = 0;
};

// The parts of the record the dialogs read and change, with the saved button faces they draw.
struct PortDialogParts {
    Settings& settings;
    InterfaceState& port;
    TraceState& trace;
    UiState& ui;
    const ScreenImages& images;

    static PortDialogParts of(AppState& app) { return {app, app, app, app, app.images}; }
};

// Asks for the interface's serial port; the caller sets `comPortName` to "*" first. Ends with
// a port chosen (`comPortName` "COMn", `portBase` set, `samplingCount` 0, `keyCode`
// KEY_PORT_CHOSEN), Quit (`comPortName` " ", `keyCode` KEY_ESC) or Reset (`comPortName` " ",
// `language` " ", `keyCode` KEY_ALT_R); always with `scanTimeKnown` SCAN_TIME_UNKNOWN and both
// thresholds DEFAULT_THRESHOLD. A pending KEY_ESC or KEY_ALT_X in `keyCode` ends it at once. After
// `showInterfaceError` the error explanation stays on the work area, drawn again on it emptied.
//
// On an unattended station (no window) after the interface error, nobody can choose: the
// dialog is drawn, the failed port is put back in the settings (`comPortName`, `samplingCount`
// 0, both thresholds DEFAULT_THRESHOLD), the try is counted, and the retry is returned for the
// caller to store the settings and then run `retryFailedPort`.
[[nodiscard]] std::optional<PortRetry> choosePort(Machine& pc, const PortDialogParts& parts);

// The rest of the dialog for a returned retry: waits, saying so on the notices, then chooses
// the port by itself; an exit key during the wait (a quit signal) ends it as Quit does.
void retryFailedPort(Machine& pc, const PortDialogParts& parts, const PortRetry& retry);

// The pause before try n+1 (n tries before) starts at FIRST_RETRY_PAUSE_S and doubles up to
// LONGEST_RETRY_PAUSE_S.
inline constexpr int FIRST_RETRY_PAUSE_S = 15;
inline constexpr int LONGEST_RETRY_PAUSE_S = 600;
int portRetryPauseS(int triesBefore);

// Explains a calibration that found no signal and leaves the port buttons for a new choice:
// remembers the failed port for an unattended retry, sets `comPortName` "*" and `portBase`
// PORT_ERROR_MARK. The caller empties the settings file first.
void showInterfaceError(Machine& pc, const PortDialogParts& parts);

// Accepts the port named by `comPortName` (when it names one): its button pressed, `portBase`
// set; releases the Com button, clears the status message, `samplingCount` 0, `keyCode`
// KEY_PORT_CHOSEN.
void applyPortChoice(Machine& pc, const PortDialogParts& parts);

}  // namespace pk7
