#include "core/day_steps.h"

#include <string>

#include "core/panel_steps.h"
#include "files/day_files.h"
#include "files/histogram.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/raw_recording.h"
#include "files/ten_minute_file.h"
#include "files/text_lines.h"
#include "ui/day_view.h"
#include "ui/histogram_view.h"
#include "ui/main_screen.h"
#include "ui/panels.h"
#include "ui/scan_view.h"
#include "ui/status_line.h"

namespace pk7 {

namespace {

// The counters panel of the work area, as at start-up, for the first hour of a day.
void redrawCountersPanel(Machine& pc, AppState& app) {
    clearWorkArea(pc.gfx);
    clearControlPanel(pc.gfx);
    drawRawCheckBox(pc.gfx, app, app.images);
    showSaveIntervalPanel(pc, app);
    drawFluxLabel(pc.gfx);
    drawScanTime(pc.gfx, app, app.images, ScanTimePatch::Without);
    drawThresholdPanel(pc.gfx, app, app, app.images);
    if (app.scanTimeKnown == 100) showDelayPanel(pc, app);
}

}  // namespace

void prepareDayFiles(Machine& pc, AppState& app) {
    computeDayNames(app.dayFiles, pc.getDate(), app.language);
    drawDateLabel(pc.gfx, app.dayFiles);
    const std::string marker = readDayMarker(*pc.drive);
    if (app.rawFileOpen) closeRawFile(app);
    createDayFiles(*pc.drive, app.dayFiles, marker);

    // One reading for the hour and the slot, so both always name the same clock time.
    const TimeOfDay now = pc.getTime();
    computeHourNames(app.dayFiles, now.hour);
    if (app.recordRaw) openRawFiles(*pc.drive, app.dayFiles, app);
    app.currentHour = static_cast<std::int16_t>(now.hour);
    app.tenMinuteSlot = tenMinuteSlotOf(now.hour, now.minute);

    if (app.currentHour == 0) redrawCountersPanel(pc, app);
    clearStatusMessage(pc.gfx);
    if (app.recordRaw) drawRawMark(pc.gfx);
    showAcquisitionMessage(pc.gfx, app, app.dayFiles);
    drawTraceFrameAndTicks(pc.gfx);

    showHourlyHistogram(pc, app);
    pc.gfx.setDrawColor(BLACK);
    drawCounters(pc.gfx, app, app, app, app.images);
    drawStatusLabel(pc.gfx, app);
    drawCentredDateLabel(pc.gfx, app.dayFiles);
}

bool clockLeftCurrentHour(Machine& pc, const AppState& app, const TimeOfDay& now) {
    return !isHourInForce(app.dayFiles, app.currentHour, pc.getDate(), now.hour);
}

void handleHourChange(Machine& pc, AppState& app) {
    const CalendarDate date = pc.getDate();
    // The ending hour and month are written under the names they had; the names move on only
    // in prepareDayFiles.
    writeHourlyFile(*pc.drive, app.dayFiles, app);
    // No ten-minute boundary was seen in the ending hour's last minutes (a scan longer than a
    // minute): its slot is written under the hour it was counted in, not dropped.
    if (app.countsHeld.slot() && hourOfSlot(app.tenMinuteSlot) == app.currentHour)
        writeTenMinuteFile(*pc.drive, app.dayFiles, app);
    // Until the new hour is restored, the counts in memory belong to no hour of the names.
    app.countsHeld.forget();
    // The year too: a clock stepped by whole years lands in the same month of another one.
    if (date.month != decimalOrZero(app.dayFiles.reportMonthText) ||
        date.year != decimalOrZero(app.dayFiles.reportYearText))
        writeEndedMonthReport(*pc.drive, app.dayFiles, app.observer);
    prepareDayFiles(pc, app);
    writeMonthlyReport(*pc.drive, app.dayFiles, app.observer, pc.getDate());
    // The new hour and slot go on from what the files hold for them: after a clock that went
    // back they already hold counts, which a start from 0 would overwrite with smaller ones.
    app.hourCount = storedHourCount(*pc.drive, app.dayFiles, app.currentHour);
    loadTenMinuteCount(*pc.drive, app.dayFiles, app);
    app.countsHeld.restored();
    writeHourlyFile(*pc.drive, app.dayFiles, app);
    app.histogramScaleMax = 1;
    reloadHourlyHistogram(pc, app);
}

void closeTenMinuteSlot(Machine& pc, AppState& app) {
    app.tenMinuteSlotDone = true;
    writeTenMinuteFile(*pc.drive, app.dayFiles, app);
    const TimeOfDay now = pc.getTime();
    app.tenMinuteSlot = tenMinuteSlotOf(now.hour, now.minute);
    app.countsHeld.slotAwaitsHourChange();
    if (isHourInForce(app.dayFiles, app.currentHour, pc.getDate(), hourOfSlot(app.tenMinuteSlot))) {
        // A slot that already holds a count (the clock went back) goes on from it.
        loadTenMinuteCount(*pc.drive, app.dayFiles, app);
        app.countsHeld.slotRestored();
    } else {
        // The hour change that follows restores the slot under the new hour's names.
        app.tenMinuteCount = 0;
    }
    pc.gfx.setDrawColor(BLACK);
    drawCounters(pc.gfx, app, app, app, app.images);
}

void checkTenMinuteBoundary(Machine& pc, AppState& app, int minute) {
    const TimeOfDay now = pc.getTime();
    switch (tenMinuteBoundary(minute, app.tenMinuteSlotDone, tenMinuteSlotOf(now.hour, minute),
                              app.tenMinuteSlot)) {
        case SlotBoundary::None:
            app.tenMinuteSlotDone = false;
            break;
        case SlotBoundary::Passed:
            break;
        case SlotBoundary::OpenedHere:
            app.tenMinuteSlotDone = true;
            break;
        case SlotBoundary::Close:
            closeTenMinuteSlot(pc, app);
            break;
    }
}

void showHourlyHistogram(Machine& pc, AppState& app) {
    const HistogramScale scale = histogramScaleFor(app.hourlyCounts, app.histogramScaleMax);
    app.histogramScaleMax = scale.scaleMax;
    drawHourlyHistogram(pc.gfx, app, scale.scale);
}

void reloadHourlyHistogram(Machine& pc, AppState& app) {
    const HourlyBars bars = readHourlyBars(*pc.drive, app.dayFiles);
    const HistogramScale scale = histogramScaleFor(bars.scaleCounts, app.histogramScaleMax);
    app.histogramScaleMax = scale.scaleMax;
    drawHistogramBars(pc.gfx, bars.barCounts, bars.unknown, scale.scale);
    app.hourlyCounts = bars.hourlyCounts;
    // The counter resumes from the whole stored count: the four characters the bars read
    // would turn 12345 into 1234, and the next write of the hour would lose the rest.
    app.hourCount = storedHourCount(*pc.drive, app.dayFiles, app.currentHour);
}

}  // namespace pk7
