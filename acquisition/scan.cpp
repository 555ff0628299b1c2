/*
 * Works out what a finished scan leads to: its mean level, whether a periodic save is due and how
 * long it took.
 */
#include "acquisition/scan.h"

namespace pk7 {

namespace {

constexpr double SECONDS_PER_DAY = 86400;

}  // namespace

double secondsSinceMidnight(const TimeOfDay& time) {
    return time.hour * 3600.0 + time.minute * 60.0 + time.second;
}

ScanStatistics scanStatistics(const TraceState& trace) {
    double sum = 0;
    for (int p = 0; p < trace.traceWidth; ++p)
        sum += trace.traceLevels[static_cast<std::size_t>(p)];
    // Saturation is tested on the rounded mean, so 254.5 already counts as 255. traceWidth is the
    // divisor and must be above 0.
    const std::int64_t rounded = roundHalfAway(sum / trace.traceWidth);
    return {.referenceLevel = static_cast<std::int16_t>(rounded), .saturated = rounded >= 255};
}

bool periodicSaveDue(const PeriodicSaveParts& parts) {
    TraceState& trace = parts.trace;
    const Settings& settings = parts.settings;
    ++trace.scansSinceSave;
    // The scan is counted even while saveInterval is 0, so setting an interval later can make the
    // next scan due at once.
    if (settings.saveInterval <= 0 || trace.scansSinceSave < trace.scansPerSave) return false;
    trace.scansSinceSave = 0;
    return settings.saveInterval != 60;
}

std::int16_t measuredScanTime(double startSeconds, const TimeOfDay& end) {
    double seconds = secondsSinceMidnight(end);
    // An end before the start means midnight has passed: from 86390 to 20, the end becomes 86420
    // and the result 30.
    if (seconds < startSeconds) seconds += SECONDS_PER_DAY;
    return static_cast<std::int16_t>(roundHalfAway(seconds - startSeconds));
}

}  // namespace pk7
