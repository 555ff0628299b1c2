// Echo detection and the echo counters.
#pragma once

#include <cstdint>

#include "state/app_state.h"
#include "state/echo_band.h"

namespace pk7 {

struct EchoOutcome {
    bool newEcho = false;    // an echo starts at this point: it is counted
    bool echoPoint = false;  // the level lies outside the band (isEchoPoint)
    bool inEcho = false;     // the point is an echo point or its dead time still runs (light red)
    std::int16_t deadTimeLeft = 0;  // the dead time after this point
};

// Whether the point just sampled (currentLevel) lies outside the band around the reference
// (state/echo_band.h): on an edge or beyond it.
bool isEchoPoint(const EchoParts& parts);

// The echo test of the point just sampled (currentLevel): a new echo when the level leaves the
// band with no dead time running; every echo point restarts the dead time, counted or not.
EchoOutcome detectEcho(const EchoParts& parts);

// One more echo in the hour and in the slot, never wrapping; the hour's bar follows.
void countNewEcho(CountState& counts);

}  // namespace pk7
