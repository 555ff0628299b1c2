/*
 * Maps each station state to fixed text through one switch; the returned views point at string
 * literals, so they never dangle.
 */
#include "web/station_status.h"

namespace pk7 {

std::string_view stationStateName(StationState state) {
    switch (state) {
        case StationState::Starting:
            return "starting";
        case StationState::Calibrating:
            return "calibrating";
        case StationState::Acquiring:
            return "acquiring";
        case StationState::SignalLost:
            return "signal lost";
        case StationState::InterfaceError:
            return "interface error";
        case StationState::Stopped:
            return "stopped";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; a state added
    // without a case would also read as starting.
    return "starting";
}

}  // namespace pk7
