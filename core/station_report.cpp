#include "core/station_report.h"

#include <algorithm>

#include "files/ten_minute_file.h"

namespace pk7 {

namespace {

// Puts "YYYY-MM-DD HH:MM:SS" into `out`, digit by digit and in the string's own room: made at
// every publish, and printf-style formatting and a new string each time were most of what
// publishing cost a fast virtual run.
void putClockText(Machine& pc, std::string& out) {
    const CalendarDate date = pc.getDate();
    const TimeOfDay time = pc.getTime();
    char text[] = "0000-00-00 00:00:00";
    const auto put = [&text](std::size_t end, int value, int digits) {
        value = std::max(value, 0);
        for (int i = 1; i <= digits; ++i, value /= 10)
            text[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(4, date.year, 4);
    put(7, date.month, 2);
    put(10, date.day, 2);
    put(13, time.hour, 2);
    put(16, time.minute, 2);
    put(19, time.second, 2);
    out.assign(text, sizeof text - 1);
}

// The state of an acquisition pass: a scan whose mean level fell to 0 has lost the signal.
StationState passState(const AppState& app) {
    return signalLost(app) ? StationState::SignalLost : StationState::Acquiring;
}

void noteFileWrites(Machine& pc, StationBoard& board) {
    if (!pc.drive || pc.drive->writesDone() == board.seenDriveWrites) return;
    board.seenDriveWrites = pc.drive->writesDone();
    putClockText(pc, board.draft().lastFileWrite);
    board.tenMinuteStale = true;
}

enum class Publish { IfFree, Surely };

void fillAndPublish(Machine& pc, const AppState& app, StationBoard& board, StationState state,
                    Publish how) {
    StationStatus& s = board.draft();
    s.state = state;
    putClockText(pc, s.stationTime);
    s.uptimeSeconds = static_cast<double>(pc.clock->elapsedUs()) / 1e6;
    s.referenceLevel = app.referenceLevel;
    s.highThresholdMargin = app.highThreshold;
    s.lowThresholdMargin = app.lowThreshold;
    s.currentLevel = app.currentLevel;
    s.samplingWindowReads = app.samplingCount;
    s.scanTimeSeconds = app.scanTimeKnown == 100 ? app.scanTime : 0;
    s.deadTimePoints = app.delayPoints;
    s.saveIntervalMinutes = app.saveInterval;
    s.hourCount = app.hourCount;
    s.tenMinuteCount = app.tenMinuteCount;
    // Before the day's file is restored the table in memory holds zeros, not observations.
    if (app.countsRestored) {
        s.hourlyCounts = app.hourlyCounts;
        if (app.currentHour >= 0 && app.currentHour < 24)
            s.hourlyCounts[static_cast<std::size_t>(app.currentHour)] = app.hourCount;
    } else {
        s.hourlyCounts.fill(-1);
    }
    if (!app.dayFiles.dayKey.empty() &&
        (board.tenMinuteStale || board.tenMinuteDayKey != app.dayFiles.dayKey)) {
        s.tenMinuteCounts = readTenMinuteCounts(*pc.drive, app.dayFiles);
        board.tenMinuteDayKey = app.dayFiles.dayKey;
        board.tenMinuteStale = false;
    }
    if (app.slotCountRestored && app.tenMinuteSlot >= 0 && app.tenMinuteSlot < 144)
        s.tenMinuteCounts[static_cast<std::size_t>(app.tenMinuteSlot)] = app.tenMinuteCount;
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
    board.draft().echoesCounted += newEchoes;
    ++board.draft().windowsSampled;
    noteFileWrites(pc, board);
    if (board.due(pc.clock->elapsedUs()))
        fillAndPublish(pc, app, board, passState(app), Publish::IfFree);
}

void reportCalibration(Machine& pc, const AppState& app) {
    if (!pc.board) return;
    noteFileWrites(pc, *pc.board);
    if (pc.board->due(pc.clock->elapsedUs()))
        fillAndPublish(pc, app, *pc.board, StationState::Calibrating, Publish::IfFree);
}

void reportState(Machine& pc, const AppState& app, StationState state) {
    if (!pc.board) return;
    noteFileWrites(pc, *pc.board);
    fillAndPublish(pc, app, *pc.board, state, Publish::Surely);
}

}  // namespace pk7
