/*
 * Steers samplingCount in steps until the average level lands in a narrow band. startCalibration
 * resets the state, averagingDue tells when enough levels have gathered in levelSum, and
 * averagingStep turns them into an average and moves the window. The coarse phase averages short
 * spans; fineTuning switches to longer ones, and calibrationSucceeded accepts an average from that
 * phase alone.
 */
#include "acquisition/calibration.h"

namespace pk7 {

namespace {

constexpr std::int16_t COARSE_SPAN = 5;
constexpr std::int16_t FINE_SPAN = 29;
constexpr double GROW_LIMIT = CALIBRATION_GROW_LIMIT;
constexpr double FINE_LIMIT = CALIBRATION_FINE_LIMIT;
constexpr double TARGET_LIMIT = CALIBRATION_TARGET_LIMIT;
constexpr double SHRINK_LIMIT = 150;
constexpr double LARGE_WINDOW = 30000;

}  // namespace

void startCalibration(const CalibrationParts& parts) {
    CalibrationState& calibration = parts.calibration;
    parts.settings.samplingCount = CALIBRATION_START_COUNT;
    calibration.levelSum = 0;
    calibration.calibrationAverage = 0;
    calibration.averageCount = 0;
    calibration.averageSpan = COARSE_SPAN;
    calibration.fineTuning = false;
}

bool averagingDue(const CalibrationState& calibration) {
    return calibration.averageCount > calibration.averageSpan;
}

AveragingOutcome averagingStep(const CalibrationParts& parts) {
    CalibrationState& c = parts.calibration;
    c.calibrationAverage = c.levelSum / c.averageSpan + 1;
    const double average = c.calibrationAverage;
    double& window = parts.settings.samplingCount;
    if (window >= CALIBRATION_MAX_WINDOW) return AveragingOutcome::Failed;
    // The increments add up: in the coarse phase, a window of 31000 with an average of 100 gains
    // 1000, 100 and the closing 1, giving 32101.
    if (average <= GROW_LIMIT && !c.fineTuning && window > LARGE_WINDOW) window += 1000;
    if (average <= GROW_LIMIT) window += 100;
    if (average > GROW_LIMIT && average <= FINE_LIMIT) {
        window += 10;
        c.averageSpan = FINE_SPAN;
        c.fineTuning = true;
    }
    // Above 130 and up to 150 only the closing 1 is added. Above 150, a window of 2000 drops to 0,
    // passes the check below and becomes 1, while one of 128 fails.
    if (average > SHRINK_LIMIT) {
        window -= 2000;
        c.averageSpan = COARSE_SPAN;
        c.fineTuning = false;
    }
    if (window < 0) return AveragingOutcome::Failed;
    window += 1;
    c.levelSum = 0;
    c.averageCount = 0;
    return AveragingOutcome::Go;
}

bool calibrationSucceeded(const CalibrationState& c) {
    return c.fineTuning && c.calibrationAverage > FINE_LIMIT && c.calibrationAverage < TARGET_LIMIT;
}

void wrapCalibrationScan(const ScanWrapParts& parts) {
    TraceState& trace = parts.trace;
    RecordingState& recording = parts.recording;
    // tracePos must be added before it is cleared: 510 and 255 leave 765 in both totals.
    recording.lastSampleTotal = recording.rawSampleTotal + trace.tracePos;
    recording.rawSampleTotal = recording.lastSampleTotal;
    trace.tracePos = 0;
    trace.prevTracePos = 0;
}

}  // namespace pk7
