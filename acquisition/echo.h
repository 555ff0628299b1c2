// Echo detection and the echo counters.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// The echo test of the point just sampled: counts a new echo when the level leaves the band
// with no dead time running, restarts the dead time at every echo point, and leaves the
// segment's colour (light red in an echo and its dead time, light green otherwise).
void detectEcho(Machine& pc, AppState& app);

// The hour and ten-minute counters; nothing while the About panel covers them.
void drawCounters(Machine& pc, AppState& app);

}  // namespace pk7
