#include "core/station_report.h"

#include <cstdio>

#include "files/ten_minute_file.h"

namespace pk7 {

namespace {

std::string clockText(Machine& pc) {
    const CalendarDate date = pc.getDate();
    const TimeOfDay time = pc.getTime();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                  date.day, time.hour, time.minute, time.second);
    return text;
}

// The state of an acquisition pass: a scan whose mean level fell to 0 has lost the signal.
StationState passState(const AppState& app) {
    return signalLost(app) ? StationState::SignalLost : StationState::Acquiring;
}

void noteFileWrites(Machine& pc, StationBoard& board) {
    if (!pc.drive || pc.drive->writesDone() == board.seenDriveWrites) return;
    board.seenDriveWrites = pc.drive->writesDone();
    board.draft().lastFileWrite = clockText(pc);
    board.tenMinuteStale = true;
}

enum class Publish { IfFree, Surely };

void fillAndPublish(Machine& pc, const AppState& app, StationBoard& board, StationState state,
                    Publish how) {
    StationStatus& s = board.draft();
    s.state = state;
    s.stationTime = clockText(pc);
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
    board.draft().noSignalSeconds = 0;
    board.draft().echoesCounted += newEchoes;
    ++board.draft().windowsSampled;
    noteFileWrites(pc, board);
    if (board.due(pc.clock->elapsedUs()))
        fillAndPublish(pc, app, board, passState(app), Publish::IfFree);
}

void reportCalibration(Machine& pc, const AppState& app, std::int64_t noSignalSeconds) {
    if (!pc.board) return;
    pc.board->draft().noSignalSeconds = noSignalSeconds;
    noteFileWrites(pc, *pc.board);
    if (pc.board->due(pc.clock->elapsedUs()))
        fillAndPublish(pc, app, *pc.board, StationState::Calibrating, Publish::IfFree);
}

void reportState(Machine& pc, const AppState& app, StationState state) {
    if (!pc.board) return;
    if (state != StationState::Calibrating) pc.board->draft().noSignalSeconds = 0;
    noteFileWrites(pc, *pc.board);
    fillAndPublish(pc, app, *pc.board, state, Publish::Surely);
}

}  // namespace pk7
