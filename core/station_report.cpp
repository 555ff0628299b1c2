#include "core/station_report.h"

#include <ctime>
#include <optional>
#include <string>

#include "core/station_messages.h"
#include "files/event_record.h"
#include "files/observer_file.h"
#include "files/ten_minute_file.h"
#include "files/text_lines.h"
#include "platform/cp437.h"
#include "platform/rmob_config.h"

namespace pk7 {

namespace {

// What the report keeps on the board between publishes to build the draft.
struct ReportNotes {
    std::uint64_t seenDriveWrites = 0;
    std::string tenMinuteDayKey;  // the day whose file the ten-minute counts came from
    bool tenMinuteStale = true;   // a file was written since they were read
    bool referenceKnown = false;  // a scan of the acquisition has ended since the calibration
    bool stationRead = false;     // the station's identity is in the draft
};

ReportNotes& notesOf(StationBoard& board) {
    return board.notes<ReportNotes>();
}

// The PC clock as Unix seconds UTC; a local clock is taken back to UTC by the host's zone.
std::optional<std::int64_t> clockSeconds(Machine& pc, bool clockIsLocal) {
    const CalendarDate date = pc.getDate();
    const TimeOfDay time = pc.getTime();
    // Taken at every publish: plain arithmetic for UT, the zone's rules only for a local clock.
    if (!clockIsLocal)
        return civilTimeMs(date.year, date.month, date.day, time.hour, time.minute, time.second,
                           0) /
               1000;
    std::tm fields{};
    fields.tm_year = date.year - 1900;
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

// Degrees, minutes and seconds of the observer file in decimal degrees, `positiveSign`
// giving the positive half; none unless every part is a number in range.
std::optional<double> decimalDegrees(std::string_view degrees, std::string_view minutes,
                                     std::string_view seconds, std::string_view sign,
                                     std::string_view positiveSign, int largest) {
    const auto part = [](std::string_view text, int highest) -> std::optional<int> {
        const std::string digits = withoutPadding(text);
        if (digits.empty() || digits.size() > 3 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int value = std::stoi(digits);
        return value <= highest ? std::optional<int>(value) : std::nullopt;
    };
    const auto d = part(degrees, largest);
    const auto m = part(minutes, 59);
    const auto s = part(seconds, 59);
    const std::string given = withoutPadding(sign);
    if (!d || !m || !s || (given != "+" && given != "-")) return std::nullopt;
    const double value = *d + *m / 60.0 + *s / 3600.0;
    if (value > largest) return std::nullopt;
    return given == positiveSign ? value : -value;
}

void fillStation(StationStatus& s, const ObserverInfo& o, std::string_view configuredCode) {
    s.observerName = cp437ToUtf8(observerFullName(o));
    s.city = cp437ToUtf8(withoutPadding(o.city));
    // As pk7-rmob names the station's files.
    s.observerCode =
        codeFromName(configuredCode.empty() ? withoutPadding(o.name) : std::string(configuredCode));
    // The observer file counts longitude positive to the West.
    s.longitudeDegrees = decimalDegrees(o.longitudeDegrees, o.longitudeMinutes, o.longitudeSeconds,
                                        o.longitudeSign, "-", 180);
    s.latitudeDegrees = decimalDegrees(o.latitudeDegrees, o.latitudeMinutes, o.latitudeSeconds,
                                       o.latitudeSign, "+", 90);
}

// The state of an acquisition pass: a scan whose mean level fell to 0 has lost the signal.
StationState passState(const AppState& app) {
    return signalLost(app) ? StationState::SignalLost : StationState::Acquiring;
}

void noteFileWrites(Machine& pc, StationBoard& board) {
    ReportNotes& notes = notesOf(board);
    if (!pc.drive || pc.drive->writesDone() == notes.seenDriveWrites) return;
    notes.seenDriveWrites = pc.drive->writesDone();
    statusDraft(board).lastFileWrite = clockSeconds(pc, board.clockIsLocal);
    notes.tenMinuteStale = true;
}

// The day's counts: the hours from the state, the ten-minute slots from the day's file (read
// again only after a write or with a new day), each with the count in progress.
void fillDayCounts(StationStatus& s, ReportNotes& notes, Machine& pc, const AppState& app) {
    // Before the day's file is restored the table in memory holds zeros, not observations.
    if (app.countsHeld.hour()) {
        s.hourlyCounts = app.hourlyCounts;
        if (app.currentHour >= 0 && app.currentHour < 24)
            s.hourlyCounts[static_cast<std::size_t>(app.currentHour)] = app.hourCount;
    } else {
        s.hourlyCounts.fill(-1);
    }
    if (!app.dayFiles.dayKey.empty() &&
        (notes.tenMinuteStale || notes.tenMinuteDayKey != app.dayFiles.dayKey)) {
        s.tenMinuteCounts = readTenMinuteCounts(*pc.drive, app.dayFiles);
        notes.tenMinuteDayKey = app.dayFiles.dayKey;
        notes.tenMinuteStale = false;
    }
    if (app.countsHeld.slot() && app.tenMinuteSlot >= 0 && app.tenMinuteSlot < 144)
        s.tenMinuteCounts[static_cast<std::size_t>(app.tenMinuteSlot)] = app.tenMinuteCount;
}

// The station's identity, read again after each calibration start: the observer form comes
// before one.
void fillStationOnce(StationStatus& s, ReportNotes& notes, Machine& pc, const AppState& app) {
    if (!notes.stationRead && pc.drive) {
        notes.stationRead = true;
        ObserverInfo observer;
        try {
            readObserverValues(*pc.drive, observer);
        } catch (const IoFailure&) {
            // A file the pages cannot read leaves the station unnamed; the program goes on.
            observer = app.observer;
        }
        fillStation(s, observer, pc.observerCode);
    }
}

enum class Publish { IfFree, Surely };

void fillAndPublish(Machine& pc, const AppState& app, StationBoard& board, StationState state,
                    Publish how) {
    StationStatus& s = statusDraft(board);
    ReportNotes& notes = notesOf(board);
    s.state = state;
    s.stationTime = clockSeconds(pc, board.clockIsLocal);
    s.uptimeSeconds = static_cast<double>(pc.clock->elapsedUs()) / 1e6;
    // The calibration's running average is no scan's mean: not known until a scan ends.
    s.referenceLevel = notes.referenceKnown ? std::optional<int>(app.referenceLevel) : std::nullopt;
    s.highThresholdMargin = app.highThreshold;
    s.lowThresholdMargin = app.lowThreshold;
    s.currentLevel = app.currentLevel;
    s.samplingWindowReads = app.samplingCount;
    s.scanTimeSeconds = scanTimeIsKnown(app) ? std::optional<int>(app.scanTime) : std::nullopt;
    s.deadTimePoints = app.delayPoints;
    s.saveIntervalMinutes = app.saveInterval;
    s.hourCount = app.hourCount;
    s.tenMinuteCount = app.tenMinuteCount;
    fillDayCounts(s, notes, pc, app);
    fillStationOnce(s, notes, pc, app);
    if (how == Publish::Surely) {
        board.publishNow(pc.clock->elapsedUs(), pc.gfx);
    } else {
        board.publish(pc.clock->elapsedUs(), pc.gfx);
    }
}

}  // namespace

void reportPass(Machine& pc, const AppState& app, EchoCount newEchoes) {
    if (!pc.board) return;
    StationBoard& board = *pc.board;
    notesOf(board).referenceKnown = true;
    StationStatus& draft = statusDraft(board);
    draft.noSignalSeconds = 0;
    draft.echoesCounted += newEchoes;
    ++draft.windowsSampled;
    noteFileWrites(pc, board);
    if (board.due(pc.clock->elapsedUs()))
        fillAndPublish(pc, app, board, passState(app), Publish::IfFree);
}

void reportCalibration(Machine& pc, const AppState& app, std::int64_t noSignalSeconds) {
    if (!pc.board) return;
    notesOf(*pc.board).referenceKnown = false;
    statusDraft(*pc.board).noSignalSeconds = noSignalSeconds;
    noteFileWrites(pc, *pc.board);
    if (pc.board->due(pc.clock->elapsedUs()))
        fillAndPublish(pc, app, *pc.board, StationState::Calibrating, Publish::IfFree);
}

void reportState(Machine& pc, const AppState& app, StationState state) {
    publishStationState(pc, app, state);
    if (!pc.board) return;
    if (state == StationState::Calibrating) {
        notesOf(*pc.board).referenceKnown = false;
        notesOf(*pc.board).stationRead = false;
    }
    if (state != StationState::Calibrating) statusDraft(*pc.board).noSignalSeconds = 0;
    noteFileWrites(pc, *pc.board);
    fillAndPublish(pc, app, *pc.board, state, Publish::Surely);
}

}  // namespace pk7
