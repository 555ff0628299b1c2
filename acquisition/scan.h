// The decisions of a scan's end: the scan's statistics, the periodic save and the scan time.
#pragma once

#include <cstdint>

#include "platform/services.h"
#include "state/app_state.h"

namespace pk7 {

struct ScanStatistics {
    std::int16_t referenceLevel = 0;  // the scan's mean level, rounded
    bool saturated = false;           // the mean reached 255: the window must be recalibrated
};

ScanStatistics scanStatistics(const TraceState& trace);

// What the periodic save counts with: the scans of the trace, the save interval set.
struct PeriodicSaveParts {
    TraceState& trace;
    const Settings& settings;

    static PeriodicSaveParts of(AppState& app) { return {app, app}; }
};

// Counts the scan towards the periodic save of the hourly file; true when a save is due now.
// With 60 minutes the hour change writes the file, so none is due here.
bool periodicSaveDue(const PeriodicSaveParts& parts);

// The dead time, in points, that the timed scan sets (and counts with).
inline constexpr std::int16_t TIMED_SCAN_DELAY_POINTS = 10;

// The timed scan's length in whole seconds from `startSeconds` (since midnight) to `end`,
// across midnight too.
std::int16_t measuredScanTime(double startSeconds, const TimeOfDay& end);

// Seconds since midnight of a clock reading, whole seconds.
double secondsSinceMidnight(const TimeOfDay& time);

}  // namespace pk7
