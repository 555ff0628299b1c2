#include "acquisition/calibration.h"

#include <string>

#include "acquisition/sampler.h"
#include "files/settings_file.h"
#include "platform/cp437.h"
#include "state/numbers.h"
#include "ui/main_screen.h"
#include "ui/status_line.h"

namespace pk7 {

namespace {

constexpr BilingualText WAIT_PLEASE{"Patientez S.V.P"_cp437, "Wait Please... "_cp437};
constexpr BilingualText ADJUSTMENT_TITLE{"Réglage de l'échantillonnage (Max 60000) : "_cp437,
                                         "Sampling Adjustment           (Max 60000) : "_cp437};
constexpr BilingualText REFERENCE_LABEL{"◄ Niveau de Référence"_cp437, "◄ Reference Level"_cp437};

// Reads per window and limits of the average level.
constexpr double START_COUNT = 128;
constexpr std::int16_t COARSE_SPAN = 5;
constexpr std::int16_t FINE_SPAN = 29;
constexpr double GROW_LIMIT = 125;
constexpr double FINE_LIMIT = 130;
constexpr double TARGET_LIMIT = 135;
constexpr double SHRINK_LIMIT = 150;
constexpr double LARGE_WINDOW = 30000;
constexpr double MAX_WINDOW = 60000;

// The mid-scale line at level 127 and the waiting text of an empty calibration trace.
void drawEmptyCalibrationTrace(Machine& pc, AppState& app) {
    pc.gfx.setDrawColor(CYAN);
    pc.gfx.drawLine(30, 227, app.traceWidth + 30, 227);
    pc.gfx.setDrawColor(WHITE);
    pc.gfx.drawText(100, 325, pick(WAIT_PLEASE, app.language));
    pc.gfx.setDrawColor(RED);
}

void prepareCalibrationScreen(Machine& pc, AppState& app) {
    app.scanTimeKnown = 0;
    clearWorkArea(pc);
    drawStatusLabel(pc.gfx, app);
    pc.gfx.blitImage(30, 100, app.images.traceBackground);
    pc.gfx.setDrawColor(WHITE);
    pc.gfx.drawRect(28, 98, 287, 358);
    pc.gfx.drawRect(29, 98, 286, 357);
    pc.gfx.drawText(100, 325, pick(WAIT_PLEASE, app.language));
    // The day's status message may still stand there.
    clearStatusMessage(pc);
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.drawText(110, 75, pick(ADJUSTMENT_TITLE, app.language));
    pc.gfx.drawText(app.traceWidth + 40, 225, pick(REFERENCE_LABEL, app.language));
    pc.gfx.setDrawColor(CYAN);
    pc.gfx.drawLine(30, 227, app.traceWidth + 30, 227);
    pc.gfx.setDrawColor(RED);
    powerUpInterface(pc, app);
}

void showSamplingCount(Machine& pc, AppState& app) {
    pc.gfx.setDrawColor(LIGHT_GREY);
    for (int x = 449; x <= 608; ++x) pc.gfx.drawLine(x, 65, x, 85);
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.drawText(450, 75, rightAligned(roundHalfAway(app.samplingCount), 6));
}

enum class StepOutcome { Go, Failed };

// One averaging step over averageSpan + 1 levels: the window grows, shrinks or is fine-tuned.
StepOutcome averagingStep(Machine& pc, AppState& app) {
    app.calibrationAverage = app.levelSum / app.averageSpan + 1;
    const double average = app.calibrationAverage;
    if (app.samplingCount >= MAX_WINDOW) return StepOutcome::Failed;
    if (average <= GROW_LIMIT && !app.fineTuning && app.samplingCount > LARGE_WINDOW)
        app.samplingCount += 1000;
    if (average <= GROW_LIMIT) app.samplingCount += 100;
    if (average > GROW_LIMIT && average <= FINE_LIMIT) {
        app.samplingCount += 10;
        app.averageSpan = FINE_SPAN;
        app.fineTuning = true;
    }
    if (average > SHRINK_LIMIT) {
        app.samplingCount -= 2000;
        app.averageSpan = COARSE_SPAN;
        app.fineTuning = false;
    }
    if (app.samplingCount < 0) return StepOutcome::Failed;
    app.samplingCount += 1;
    showSamplingCount(pc, app);
    app.levelSum = 0;
    app.averageCount = 0;
    pc.gfx.setDrawColor(RED);
    return StepOutcome::Go;
}

// A full calibration scan wraps like an acquisition scan, sample counters included.
void wrapCalibrationScan(Machine& pc, AppState& app) {
    app.lastSampleTotal = app.rawSampleTotal + app.tracePos;
    app.rawSampleTotal = app.lastSampleTotal;
    pc.gfx.blitImage(30, 100, app.images.traceBackground);
    app.tracePos = 0;
    app.prevTracePos = 0;
    drawEmptyCalibrationTrace(pc, app);
}

void finishCalibration(Machine& pc, AppState& app) {
    saveSettings(*pc.drive, app);
    pc.gfx.blitImage(30, 100, app.images.traceBackground);
    pc.gfx.setDrawColor(CYAN);
    for (int x = app.traceWidth + 35; x <= 608; ++x) pc.gfx.drawLine(x, 220, x, 280);
    clearControlPanel(pc);
    app.referenceLevel = static_cast<std::int16_t>(roundHalfAway(app.calibrationAverage));
}

}  // namespace

Flow calibrateSampling(Machine& pc, AppState& app, CalibrationEntry entry) {
    if (entry == CalibrationEntry::FromConfiguration) prepareCalibrationScreen(pc, app);

    app.samplingCount = START_COUNT;
    app.levelSum = 0;
    app.calibrationAverage = 0;
    app.averageCount = 0;
    app.averageSpan = COARSE_SPAN;
    app.fineTuning = false;

    for (;;) {
        app.currentLevel = static_cast<std::int16_t>(sampleWindow(pc, app));
        pc.gfx.drawLine(app.prevTracePos + 30, app.prevLevel + 100, app.tracePos + 30,
                        app.currentLevel + 100);
        app.prevTracePos = app.tracePos;
        app.prevLevel = app.currentLevel;
        app.levelSum += app.currentLevel;
        ++app.tracePos;
        ++app.averageCount;

        if (app.averageCount > app.averageSpan && averagingStep(pc, app) == StepOutcome::Failed)
            return Flow::InterfaceFailure;

        if (app.tracePos >= app.traceWidth) wrapCalibrationScan(pc, app);

        // calibrationAverage only changes at an averaging step, so success follows one at once.
        if (app.fineTuning && app.calibrationAverage > FINE_LIMIT &&
            app.calibrationAverage < TARGET_LIMIT) {
            finishCalibration(pc, app);
            return Flow::Continue;
        }

        while (pc.keyPressed()) {
            app.keyCode = pc.readKey();
            if (isExitKey(app.keyCode)) return Flow::ShutdownPoint;
            app.keyCode = 32;
        }
    }
}

}  // namespace pk7
