/*
 * Carries an acquisition from finding the window length to closing each scan, with app holding the
 * state that passes between the steps. calibrateSampling fixes samplingCount, preScan derives a
 * starting reference level, acquireTracePoint then handles single points, and endOfScan saves,
 * refreshes the reference and clears the trace. The returned Flow tells the caller whether to go
 * on, recalibrate or stop. Sampling, drawing and file writing happen in sequence, so the order of
 * calls decides which values each one sees.
 */
#include "core/acquisition_steps.h"

#include <string>

#include "acquisition/calibration.h"
#include "acquisition/echo.h"
#include "acquisition/sampler.h"
#include "acquisition/scan.h"
#include "core/count_files.h"
#include "core/day_steps.h"
#include "core/panel_steps.h"
#include "core/recording_files.h"
#include "core/station_screen.h"
#include "files/hourly_file.h"
#include "files/no_signal_record.h"
#include "files/raw_recording.h"
#include "files/settings_file.h"
#include "files/ten_minute_file.h"
#include "state/screen_layout.h"
#include "ui/calibration_view.h"
#include "ui/main_screen.h"
#include "ui/scan_view.h"
#include "ui/status_line.h"
#include "ui/trace_view.h"

namespace pk7 {

namespace {

// The level of the next trace point: one sampling window.
void sampleLevel(Machine& pc, AppState& app) {
    app.currentLevel = static_cast<std::int16_t>(sampleWindow(pc, SamplingParts::of(app)));
}

// The segment to the point just sampled, drawn in `look`; the point becomes the previous one.
void drawTracePoint(Machine& pc, TraceState& trace, TraceLook look) {
    // Drawn before the previous point is overwritten, otherwise the segment would start and end at
    // the same place.
    drawTraceSegment(pc.gfx, trace, look);
    trace.prevTracePos = trace.tracePos;
    trace.prevLevel = trace.currentLevel;
}

void sampleTracePoint(Machine& pc, AppState& app, TraceLook look) {
    sampleLevel(pc, app);
    drawTracePoint(pc, app, look);
}

void blitTraceBackground(Machine& pc, const AppState& app) {
    pc.gfx.blitImage(TRACE_LEFT_X, TRACE_TOP_Y, app.images.traceBackground);
}

}  // namespace

// Each pass samples one window and adds it to the running average. No limit on passes is set here:
// the loop ends on success, on a failed averaging step or on an exit key.
Flow calibrateSampling(Machine& pc, AppState& app, CalibrationEntry entry) {
    if (entry == CalibrationEntry::FromConfiguration) {
        app.scanTimeKnown = SCAN_TIME_UNKNOWN;
        StationScreen(pc.gfx, app).calibrationScreen();
        powerUpInterface(pc, app);
    }
    // Kept to tell at the end whether the recalibration settled on a different window; an
    // unchanged one leaves the scan timing as it was.
    const double windowBefore = app.samplingCount;
    startCalibration(CalibrationParts::of(app));

    // Red from the calibration screen on; a recalibration's first point, at the end of the
    // saturated scan, keeps the scan's light green until the window wraps.
    TraceLook look =
        entry == CalibrationEntry::FromConfiguration ? TraceLook::Calibration : TraceLook::NoEcho;
    for (;;) {
        sampleTracePoint(pc, app, look);
        app.levelSum += app.currentLevel;
        ++app.tracePos;
        ++app.averageCount;

        if (averagingDue(app)) {
            if (averagingStep(CalibrationParts::of(app)) == AveragingOutcome::Failed)
                return Flow::InterfaceFailure;
            drawSamplingCount(pc.gfx, app);
            look = TraceLook::Calibration;
        }

        if (app.tracePos >= app.traceWidth) {
            wrapCalibrationScan(ScanWrapParts::of(app));
            StationScreen(pc.gfx, app).calibrationScanWrap();
            look = TraceLook::Calibration;
        }

        // calibrationAverage only changes at an averaging step, so success follows one at once.
        if (calibrationSucceeded(app)) {
            // A new window makes scans of another length: the next scan is timed again.
            if (entry == CalibrationEntry::Recalibration && app.samplingCount != windowBefore) {
                app.scanTime = 0;
                app.pointPeriod = 0;
                // Makes the next measureScanTime leave delayPoints alone instead of setting it to
                // TIMED_SCAN_DELAY_POINTS.
                app.retimingKeepsDeadTime = true;
            }
            saveSettings(*pc.drive, app);
            StationScreen(pc.gfx, app).calibrationEnd();
            // The average is fractional, the reference a whole level: 132.6 becomes 133.
            app.referenceLevel = static_cast<std::int16_t>(roundHalfAway(app.calibrationAverage));
            app.referenceKnown = true;
            return Flow::Continue;
        }

        // Empties the key queue once per window. An exit key stays in keyCode for the caller,
        // while other keys are dropped and replaced by KEY_ACTED.
        while (pc.keyPressed()) {
            app.keyCode = pc.readKey();
            if (isExitKey(app.keyCode)) return Flow::ShutdownPoint;
            app.keyCode = KEY_ACTED;
        }
    }
}

void preScan(Machine& pc, AppState& app) {
    blitTraceBackground(pc, app);
    for (int window = 0; window < PRE_SCAN_WINDOWS; ++window) {
        sampleTracePoint(pc, app, TraceLook::NoEcho);
        // The index starts from tracePos as it stands on entry, which is not reset here, so the
        // slots from there on must lie within traceLevels.
        app.traceLevels[static_cast<std::size_t>(app.tracePos)] = app.currentLevel;
        ++app.tracePos;
    }

    app.calibrationAverage = preScanAverage(app);
    const std::int64_t rounded = roundHalfAway(app.calibrationAverage);
    app.referenceLevel = static_cast<std::int16_t>(rounded);
    app.referenceKnown = true;
    app.fluxText = std::to_string(rounded);
    StationScreen(pc.gfx, app).fluxValue();

    // Clamped before the save, so the settings file receives the adjusted thresholds.
    clampThresholds(app);
    saveSettings(*pc.drive, app);

    pc.gfx.setDrawColor(LIGHT_GREEN);
    // Wipes the pre-scan's segments so they do not stay under the first scan.
    blitTraceBackground(pc, app);
}

EchoOutcome countEchoPoint(Machine& pc, AppState& app) {
    const EchoOutcome echo = detectEcho(EchoParts::of(app));
    if (echo.newEcho) {
        // Counted first, so the counters, the hourly file and the histogram below all include this
        // echo.
        countNewEcho(app);
        if (app.beepOn) pc.beep();
        StationScreen(pc.gfx, app).counters();
        // An interval of 0 saves at each new echo; endOfScan makes the periodic saves.
        if (app.saveInterval == 0) CountFiles(*pc.drive, app).writeHour();
        showHourlyHistogram(pc.gfx, app);
    }
    // Stored for each point, not only for a new echo, so the dead time carries on to the next
    // point's test.
    app.deadTimeLeft = echo.deadTimeLeft;
    return echo;
}

// The echo test comes between sampling and drawing because its outcome picks the colour. Unlike
// preScan, this body does not advance tracePos.
EchoOutcome acquireTracePoint(Machine& pc, AppState& app) {
    sampleLevel(pc, app);
    const EchoOutcome echo = countEchoPoint(pc, app);
    drawTracePoint(pc, app, echo.inEcho ? TraceLook::InEcho : TraceLook::NoEcho);
    return echo;
}

Flow endOfScan(Machine& pc, AppState& app) {
    const RecordingFiles recording(*pc.drive, app);
    if (app.recordRaw) recording.indexScan();
    // Timed before the periodic save is tested, since timing also settles the scans per save.
    if (!scanTimeIsKnown(app)) measureScanTime(pc, app);
    if (periodicSaveDue(PeriodicSaveParts::of(app))) CountFiles(*pc.drive, app).writeHour();

    // Advanced after indexScan, so the scan is indexed before the counters move on; this happens
    // even when raw recording is off.
    recording.advanceCounters();

    const ScanStatistics scan = scanStatistics(app);
    app.referenceLevel = scan.referenceLevel;
    app.referenceKnown = true;
    app.fluxText = std::to_string(scan.referenceLevel);
    StationScreen(pc.gfx, app).flux();
    pc.gfx.setDrawColor(LIGHT_GREEN);
    if (scan.saturated) app.recalibrateRequested = true;
    if (app.recalibrateRequested) {
        // Cleared before returning, so one request gives one recalibration. This return skips the
        // boundary checks, the trace reset and the scanStartUs update below.
        app.recalibrateRequested = false;
        return Flow::Recalibrate;
    }

    // The ten-minute boundary first, so at minute 0 the old hour's last slot keeps its count.
    const TimeOfDay now = pc.getTime();
    checkTenMinuteBoundary(pc, app, now.minute);
    if (clockLeftCurrentHour(app, pc.getDate(), now)) handleHourChange(pc, app);

    app.tracePos = 0;
    // Reset together with tracePos, or the next scan's first segment would run back from the end
    // of this one.
    app.prevTracePos = 0;
    blitTraceBackground(pc, app);

    pc.gfx.setDrawColor(BLACK);
    // The scan's own seconds on the PC's clock, whole seconds of its elapsed time: one scan's
    // share plus the next one's add up to exactly the time that passed.
    const std::int64_t nowUs = pc.clock->elapsedUs();
    // Each time is cut to whole seconds before subtracting. A scan from 32.9 s to 65.1 s gives 65
    // - 32 = 33, the next to 97.3 s gives 97 - 65 = 32, and the sum 65 equals 97 - 32.
    const std::int64_t scanSeconds = nowUs / 1'000'000 - app.scanStartUs / 1'000'000;
    app.scanStartUs = nowUs;
    if (signalLost(app)) {
        showSignalLost(pc, app);
        recordScanWithoutSignal(*pc.drive, scanSeconds, pc.getDate(), pc.getTime());
    }
    return Flow::Continue;
}

void measureScanTime(Machine& pc, AppState& app) {
    app.scanTime = measuredScanTime(app.scanStartSeconds, pc.getTime());
    app.pointPeriod = pointPeriodOf(app.scanTime);
    if (!app.retimingKeepsDeadTime) app.delayPoints = TIMED_SCAN_DELAY_POINTS;
    // The exemption holds for one timing only.
    app.retimingKeepsDeadTime = false;
    saveSettings(*pc.drive, app);

    const StationScreen screen(pc.gfx, app);
    screen.scanTime(ScanTimePatch::With);
    app.scanTimeKnown = SCAN_TIME_KNOWN;
    screen.delayPanel();
    settleScansPerSave(app);
    screen.saveIntervalPanel();

    clearStatusMessage(pc.gfx);
    drawStatusLabel(pc.gfx, app);
    screen.acquisitionMessage();
}

void showSignalLost(Machine& pc, const Settings& settings) {
    drawSignalLost(pc.gfx, settings);
    pc.beep();
    // Leaves light green as the drawing colour, whatever was set before the warning.
    pc.gfx.setDrawColor(LIGHT_GREEN);
}

}  // namespace pk7
