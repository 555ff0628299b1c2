// The calibration of the sampling window: the averaging step that grows, shrinks or fine-tunes
// the window, and the test of success. The loop that samples and draws is the program's.
#pragma once

#include "state/app_state.h"

namespace pk7 {

// The window a calibration starts from, and the limits of the average level it aims between.
inline constexpr double CALIBRATION_START_COUNT = 128;
inline constexpr double CALIBRATION_MAX_WINDOW = 60000;

// The average levels the calibration seeks: above GROW up to FINE, where its coarse phase ends
// and the fine one begins; above FINE and below TARGET, where the fine phase succeeds.
inline constexpr double CALIBRATION_GROW_LIMIT = 125;
inline constexpr double CALIBRATION_FINE_LIMIT = 130;
inline constexpr double CALIBRATION_TARGET_LIMIT = 135;

// What the calibration's steps change: their own state and the window in the settings.
struct CalibrationParts {
    CalibrationState& calibration;
    Settings& settings;

    static CalibrationParts of(AppState& app) { return {app, app}; }
};

// samplingCount back to the start, the averaging at its coarse span.
void startCalibration(const CalibrationParts& parts);

// Whether the points since the last step complete an averaging span.
bool averagingDue(const CalibrationState& calibration);

enum class AveragingOutcome {
    Go,      // samplingCount adjusted: shown, and the averaging starts over
    Failed,  // the window would reach CALIBRATION_MAX_WINDOW reads or fall below 0
};

// One averaging step over averageSpan + 1 levels: calibrationAverage from levelSum, then the
// window grows, shrinks or is fine-tuned.
AveragingOutcome averagingStep(const CalibrationParts& parts);

// A fine-tuned average inside (130, 135): the window is right.
bool calibrationSucceeded(const CalibrationState& calibration);

// What a scan's wrap moves: the trace's places and the recording's sample counters.
struct ScanWrapParts {
    TraceState& trace;
    RecordingState& recording;

    static ScanWrapParts of(AppState& app) { return {app, app}; }
};

// A full calibration scan wraps like an acquisition scan, sample counters included: the trace
// starts over at point 0.
void wrapCalibrationScan(const ScanWrapParts& parts);

}  // namespace pk7
