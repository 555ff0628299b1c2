#include "acquisition/scan.h"

#include <string>

#include "files/hourly_file.h"
#include "files/raw_recording.h"
#include "files/rollover.h"
#include "files/settings_file.h"
#include "files/ten_minute_file.h"
#include "platform/cp437.h"
#include "state/numbers.h"
#include "ui/main_screen.h"
#include "ui/panels.h"
#include "ui/status_line.h"

namespace pk7 {

namespace {

constexpr BilingualText SCAN_TIME_LABEL{"Durée du Balayage : "_cp437, "Scan Time : "_cp437};
constexpr BilingualText SIGNAL_LOST{"PERTE DU SIGNAL !"_cp437, "Input signal lost ! "_cp437};

constexpr double SECONDS_PER_DAY = 86400;

double secondsSinceMidnight(const TimeOfDay& time) {
    return time.hour * 3600.0 + time.minute * 60.0 + time.second;
}

void saveHourlyFilePeriodically(Machine& pc, AppState& app) {
    ++app.scansSinceSave;
    if (app.saveInterval > 0 && app.scansSinceSave >= app.scansPerSave) {
        // With 60 minutes the hour change writes the file.
        if (app.saveInterval != 60) writeHourlyFile(pc, app);
        app.scansSinceSave = 0;
    }
}

// The new reference level from the scan's mean; true when the signal saturates.
bool takeScanStatistics(Machine& pc, AppState& app) {
    double sum = 0;
    for (int p = 0; p < app.traceWidth; ++p) sum += app.traceLevels[p];
    const std::int64_t rounded = roundHalfAway(sum / app.traceWidth);
    app.referenceLevel = static_cast<std::int16_t>(rounded);
    app.fluxText = std::to_string(rounded);
    drawFlux(pc, app);
    pc.gfx.setDrawColor(LIGHT_GREEN);
    return rounded >= 255;
}

}  // namespace

Flow endOfScan(Machine& pc, AppState& app) {
    if (app.recordRaw) appendScanIndex(pc, app);
    if (app.scanTimeKnown == 0) measureScanTime(pc, app);
    saveHourlyFilePeriodically(pc, app);

    advanceSampleCounters(pc, app);

    if (takeScanStatistics(pc, app)) app.recalibrateRequested = true;
    if (app.recalibrateRequested) {
        app.recalibrateRequested = false;
        return Flow::Recalibrate;
    }

    // The ten-minute boundary first, so at minute 0 the old hour's last slot keeps its count.
    const TimeOfDay now = pc.getTime();
    checkTenMinuteBoundary(pc, app, now.minute);
    if (now.hour != app.currentHour) handleHourChange(pc, app);

    app.tracePos = 0;
    app.prevTracePos = 0;
    pc.gfx.blitImage(30, 100, app.images.traceBackground);

    pc.gfx.setDrawColor(BLACK);
    if (signalLost(app)) showSignalLost(pc, app);
    return Flow::Continue;
}

void measureScanTime(Machine& pc, AppState& app) {
    double end = secondsSinceMidnight(pc.getTime());
    if (end < app.scanStartSeconds) end += SECONDS_PER_DAY;
    app.scanTime = static_cast<std::int16_t>(roundHalfAway(end - app.scanStartSeconds));
    app.pointPeriod = app.scanTime / 256.0;
    app.delayPoints = 10;
    saveSettings(*pc.drive, app);

    drawScanTime(pc, app, ScanTimePatch::With);
    app.scanTimeKnown = 100;
    drawDelayPanel(pc, app);
    drawSaveIntervalPanel(pc, app);

    clearStatusMessage(pc);
    drawStatusLabel(pc.gfx, app);
    showAcquisitionMessage(pc.gfx, app, app.dayFiles);
}

void drawScanTime(Machine& pc, AppState& app, ScanTimePatch patch) {
    if (patch == ScanTimePatch::With) pc.gfx.blitImage(477, 300, app.images.countersPatch);
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.drawText(
        325, 310,
        std::string(pick(SCAN_TIME_LABEL, app.language)) + std::to_string(app.scanTime) + "s");
}

void drawFlux(Machine& pc, AppState& app) {
    if (app.aboutShown) return;
    pc.gfx.blitImage(369, 278, app.images.fluxPatch);
    pc.gfx.setDrawColor(BLUE);
    pc.gfx.drawText(370, 290, app.fluxText);
}

void showSignalLost(Machine& pc, AppState& app) {
    pc.gfx.setDrawColor(LIGHT_RED);
    pc.gfx.drawText(90, 120, pick(SIGNAL_LOST, app.language));
    pc.beep();
    pc.gfx.setDrawColor(LIGHT_GREEN);
}

}  // namespace pk7
