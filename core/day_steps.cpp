#include "core/day_steps.h"

#include <string>

#include "core/panel_steps.h"
#include "core/recording_files.h"
#include "core/station_screen.h"
#include "files/day_files.h"
#include "files/histogram.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/raw_recording.h"
#include "files/settings_file.h"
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

// The counters panel of the work area, as at start-up, for the first hour of a day, and the
// settings file with the dead time the delay box shows, where it does not hold it yet.
void redrawCountersPanel(Machine& pc, AppState& app) {
    const StationScreen screen(pc.gfx, app);
    clearWorkArea(pc.gfx);
    clearControlPanel(pc.gfx);
    screen.rawCheckBox();
    settleScansPerSave(app);
    screen.saveIntervalPanel();
    drawFluxLabel(pc.gfx);
    screen.scanTime(ScanTimePatch::Without);
    screen.thresholdPanel();
    if (scanTimeIsKnown(app)) {
        screen.delayPanel();
        saveChangedSettings(*pc.drive, app);
    }
}

// The end of a ten-minute period: its count stored, the clock's slot continued from what the
// file holds for it (0 for "?"), the counters redrawn.
void closeTenMinuteSlot(Machine& pc, AppState& app) {
    CountFiles files(*pc.drive, app);
    app.tenMinuteSlotDone = true;
    files.writeSlot();
    const TimeOfDay now = pc.getTime();
    app.tenMinuteSlot = tenMinuteSlotOf(now.hour, now.minute);
    app.countsHeld.slotAwaitsHourChange();
    if (isHourInForce(app.dayFiles, app.currentHour, pc.getDate(), hourOfSlot(app.tenMinuteSlot))) {
        // A slot that already holds a count (the clock went back) goes on from it.
        files.loadSlot();
        app.countsHeld.slotRestored();
    } else {
        // The hour change that follows restores the slot under the new hour's names.
        app.tenMinuteCount = 0;
    }
    pc.gfx.setDrawColor(BLACK);
    StationScreen(pc.gfx, app).counters();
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
    if (app.recordRaw) RecordingFiles(*pc.drive, app).open();
    app.currentHour = static_cast<std::int16_t>(now.hour);
    app.tenMinuteSlot = tenMinuteSlotOf(now.hour, now.minute);

    if (app.currentHour == 0) redrawCountersPanel(pc, app);
    clearStatusMessage(pc.gfx);
    if (app.recordRaw) drawRawMark(pc.gfx);
    StationScreen(pc.gfx, app).acquisitionMessage();
    drawTraceFrameAndTicks(pc.gfx);

    showHourlyHistogram(pc.gfx, app);
    pc.gfx.setDrawColor(BLACK);
    StationScreen(pc.gfx, app).counters();
    drawStatusLabel(pc.gfx, app);
    drawCentredDateLabel(pc.gfx, app.dayFiles);
}

bool clockLeftCurrentHour(const AppState& app, const CalendarDate& today, const TimeOfDay& now) {
    return !isHourInForce(app.dayFiles, app.currentHour, today, now.hour);
}

void handleHourChange(Machine& pc, AppState& app) {
    CountFiles files(*pc.drive, app);
    const CalendarDate date = pc.getDate();
    // The ending hour and month are written under the names they had; the names move on only
    // in prepareDayFiles.
    files.writeHour();
    // No ten-minute boundary was seen in the ending hour's last minutes (a scan longer than a
    // minute): its slot is written under the hour it was counted in, not dropped.
    if (app.countsHeld.slot() && hourOfSlot(app.tenMinuteSlot) == app.currentHour)
        files.writeSlot();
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
    files.loadHour();
    files.loadSlot();
    app.countsHeld.restored();
    files.writeHour();
    app.histogramScaleMax = 1;
    reloadHourlyHistogram(pc.gfx, files);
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

void showHourlyHistogram(Graphics& gfx, CountState& counts) {
    const HistogramScale scale = histogramScaleFor(counts.hourlyCounts, counts.histogramScaleMax);
    counts.histogramScaleMax = scale.scaleMax;
    drawHourlyHistogram(gfx, counts, scale.scale);
}

void reloadHourlyHistogram(Graphics& gfx, CountFiles files) {
    CountState& counts = files.counts();
    const HourlyBars bars = files.readBars();
    const HistogramScale scale = histogramScaleFor(bars.scaleCounts, counts.histogramScaleMax);
    counts.histogramScaleMax = scale.scaleMax;
    drawHistogramBars(gfx, bars.barCounts, bars.unknown, scale.scale);
    counts.hourlyCounts = bars.hourlyCounts;
    // The counter resumes from the whole stored count: the four characters the bars read
    // would turn 12345 into 1234, and the next write of the hour would lose the rest.
    files.loadHour();
}

}  // namespace pk7
