#include "files/day_files.h"

#include <array>

#include "core/panel_steps.h"
#include "files/histogram.h"
#include "files/private/count_file.h"
#include "files/raw_recording.h"
#include "files/text_lines.h"
#include "platform/cp437.h"
#include "state/numbers.h"
#include "ui/main_screen.h"
#include "ui/panels.h"
#include "ui/scan_view.h"
#include "ui/status_line.h"

namespace pk7 {

namespace {

constexpr std::array<BilingualText, 7> DAY_NAMES = {{
    {"Dimanche"_cp437, "Sunday"_cp437},
    {"Lundi"_cp437, "Monday"_cp437},
    {"Mardi"_cp437, "Tuesday"_cp437},
    {"Mercredi"_cp437, "Wednesday"_cp437},
    {"Jeudi"_cp437, "Thursday"_cp437},
    {"Vendredi"_cp437, "Friday"_cp437},
    {"Samedi"_cp437, "Saturday"_cp437},
}};

// The English names are lower case, and January is spelled as observers have always seen it.
constexpr std::array<BilingualText, 12> MONTH_NAMES = {{
    {"Janvier"_cp437, "junuary"_cp437},
    {"Février"_cp437, "february"_cp437},
    {"Mars"_cp437, "march"_cp437},
    {"Avril"_cp437, "april"_cp437},
    {"Mai"_cp437, "may"_cp437},
    {"Juin"_cp437, "june"_cp437},
    {"Juillet"_cp437, "july"_cp437},
    {"Août"_cp437, "august"_cp437},
    {"Septembre"_cp437, "september"_cp437},
    {"Octobre"_cp437, "october"_cp437},
    {"Novembre"_cp437, "november"_cp437},
    {"Décembre"_cp437, "december"_cp437},
}};

constexpr int DATE_STRIP_TOP = 370;
constexpr int DATE_STRIP_BOTTOM = 385;
constexpr int DATE_LABEL_Y = 375;

// The table entry of `index`, or an empty pair for a value the tables lack.
template <std::size_t N>
BilingualText entryOf(const std::array<BilingualText, N>& table, int index) {
    if (index < 0 || index >= static_cast<int>(N)) return {};
    return table[static_cast<std::size_t>(index)];
}

void clearDateStrip(Machine& pc) {
    pc.gfx.setDrawColor(LIGHT_GREY);
    for (int x = 35; x <= 608; ++x) pc.gfx.drawLine(x, DATE_STRIP_TOP, x, DATE_STRIP_BOTTOM);
}

void drawCentredDateLabel(Machine& pc, const AppState& app) {
    const auto halfLength = roundHalfAway(static_cast<double>(app.dayFiles.dateLabel.size()) / 2.0);
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.drawText(320 - 8 * static_cast<int>(halfLength), DATE_LABEL_Y, app.dayFiles.dateLabel);
}

// The counters panel of the work area, as at start-up, for the first hour of a day.
void redrawCountersPanel(Machine& pc, AppState& app) {
    clearWorkArea(pc.gfx);
    clearControlPanel(pc.gfx);
    drawRawCheckBox(pc.gfx, app, app.images);
    showSaveIntervalPanel(pc, app);
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.drawText(325, 290, "Flux: ");
    drawScanTime(pc.gfx, app, app.images, ScanTimePatch::Without);
    drawThresholdPanel(pc.gfx, app, app, app.images);
    if (app.scanTimeKnown == 100) showDelayPanel(pc, app);
}

// The first line of the marker file; a missing marker reads as no day at all.
std::string markerDayKey(Machine& pc) {
    if (!pc.drive->exists(DAY_MARKER_FILE)) return {};
    TextReader marker(readTextFile(*pc.drive, DAY_MARKER_FILE), DAY_MARKER_FILE);
    return marker.readText();
}

void createMissing(Machine& pc, const std::string& dosPath, int lineCount) {
    if (!pc.drive->exists(dosPath))
        pc.drive->writeFile(dosPath, count_file::unknownCounts(lineCount));
}

}  // namespace

std::string twoDigits(int value) {
    return value >= 0 && value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

void computeDayNames(Machine& pc, AppState& app) {
    const CalendarDate date = pc.getDate();
    DayFiles& names = app.dayFiles;
    const std::string dd = twoDigits(date.day);
    const std::string mm = twoDigits(date.month);
    const std::string yyyy = std::to_string(date.year);
    names.dayKey = dd + mm + yyyy;
    names.hourlyFileName = names.dayKey + ".sta";
    names.tenMinuteFileName = names.dayKey + ".sht";
    names.reportMonthText = mm;
    names.reportYearText = yyyy;

    const BilingualText day = entryOf(DAY_NAMES, date.dayOfWeek);
    const BilingualText month = entryOf(MONTH_NAMES, date.month - 1);
    if (app.language == "FR") {
        names.dateLabel =
            std::string(day.french) + " " + dd + " " + std::string(month.french) + " " + yyyy;
    } else {
        names.dateLabel =
            std::string(day.english) + " " + std::string(month.english) + " " + dd + " " + yyyy;
    }
    drawDateLabel(pc, app);

    const std::string yy = twoDigits(date.year < 2000 ? date.year - 1900 : date.year - 2000);
    names.shortDayKey = dd + mm + yy;
    names.reportFileName = "RMOB" + mm + yy + ".txt";
}

void drawDateLabel(Machine& pc, AppState& app) {
    clearDateStrip(pc);
    drawCentredDateLabel(pc, app);
}

void prepareDayFiles(Machine& pc, AppState& app) {
    computeDayNames(pc, app);
    const std::string marker = markerDayKey(pc);
    if (app.rawFileOpen) closeRawFile(pc, app);

    // A new day gets its files; a marker of another day while today's files exist (the clock
    // set back, the marker edited) must not wipe counts, and today's files lost while the
    // marker names today are made again rather than stopping the station at its next write.
    createMissing(pc, std::string(STA_DIR) + app.dayFiles.hourlyFileName, count_file::HOURLY_LINES);
    createMissing(pc, std::string(SHT_DIR) + app.dayFiles.tenMinuteFileName,
                  count_file::TEN_MINUTE_LINES);
    if (marker != app.dayFiles.dayKey)
        pc.drive->writeFile(DAY_MARKER_FILE, app.dayFiles.dayKey + "\r\n");

    // One reading for the hour and the slot, so both always name the same clock time.
    const TimeOfDay now = pc.getTime();
    const std::string hh = twoDigits(now.hour);
    app.dayFiles.rawFileName = app.dayFiles.shortDayKey + hh + ".RAW";
    app.dayFiles.indexFileName = app.dayFiles.shortDayKey + hh + ".NDX";
    if (app.recordRaw) openRawFiles(pc, app);
    app.currentHour = static_cast<std::int16_t>(now.hour);
    app.tenMinuteSlot = tenMinuteSlotOf(now.hour, now.minute);

    if (app.currentHour == 0) redrawCountersPanel(pc, app);
    clearStatusMessage(pc.gfx);
    if (app.recordRaw) {
        pc.gfx.setDrawColor(BLACK);
        pc.gfx.drawText(493, 231, "X");
    }
    showAcquisitionMessage(pc.gfx, app, app.dayFiles);

    pc.gfx.setDrawColor(WHITE);
    pc.gfx.drawRect(28, 98, 287, 358);
    pc.gfx.drawRect(29, 98, 286, 357);

    clearDateStrip(pc);
    pc.gfx.setDrawColor(BLACK);
    for (int y = 405; y <= 455; y += 10) pc.gfx.drawLine(30, y, 32, y);

    drawHourlyHistogram(pc, app);
    pc.gfx.setDrawColor(BLACK);
    drawCounters(pc.gfx, app, app, app, app.images);
    drawStatusLabel(pc.gfx, app);
    drawCentredDateLabel(pc, app);
}

}  // namespace pk7
