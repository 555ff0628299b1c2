// The hourly histogram under the trace window: 24 bars, each labelled with its count.
#pragma once

#include <array>

#include "platform/graphics.h"
#include "state/app_state.h"

namespace pk7 {

// The bars from `counts` (-1: an hour without a count, drawn at -1 and labelled "?") at
// `scale` echoes per pixel; the scale comes from the scale rule, computed before.
void drawHourlyHistogram(Graphics& gfx, const CountState& counts, double scale);

// The bars at `counts`, an hour whose `unknown` is set labelled "?" whatever its height.
void drawHistogramBars(Graphics& gfx, const std::array<EchoCount, 24>& counts,
                       const std::array<bool, 24>& unknown, double scale);

}  // namespace pk7
