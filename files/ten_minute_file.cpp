#include "files/ten_minute_file.h"

#include <string>

#include "files/private/count_file.h"
#include "files/text_lines.h"
#include "ui/scan_view.h"

namespace pk7 {

namespace {

std::string tenMinutePath(const AppState& app) {
    return std::string(SHT_DIR) + app.dayFiles.tenMinuteFileName;
}

}  // namespace

// Layout of DDMMYYYY.sht, 144 lines with CR LF, slot 0 (00:00-00:09) first:
//   0;?
//   ...
//   61;4
//   ...
//   143;?
void writeTenMinuteFile(Machine& pc, AppState& app) {
    count_file::rewriteCount(*pc.drive, tenMinutePath(app), count_file::TEN_MINUTE_LINES,
                             app.tenMinuteSlot, app.tenMinuteCount);
}

void clearTenMinuteSlot(Machine& pc, AppState& app) {
    count_file::rewriteCount(*pc.drive, tenMinutePath(app), count_file::TEN_MINUTE_LINES,
                             app.tenMinuteSlot, 0, count_file::Larger::Replaced);
}

void closeTenMinuteSlot(Machine& pc, AppState& app) {
    app.tenMinuteSlotDone = true;
    writeTenMinuteFile(pc, app);
    const TimeOfDay now = pc.getTime();
    app.tenMinuteSlot = tenMinuteSlotOf(now.hour, now.minute);
    app.slotCountRestored = false;
    if (hourOfSlot(app.tenMinuteSlot) == app.currentHour) {
        // A slot that already holds a count (the clock went back) goes on from it.
        loadTenMinuteCount(pc, app);
        app.slotCountRestored = true;
    } else {
        // The hour change that follows restores the slot under the new hour's names.
        app.tenMinuteCount = 0;
    }
    pc.gfx.setDrawColor(BLACK);
    drawCounters(pc.gfx, app, app, app, app.images);
}

void checkTenMinuteBoundary(Machine& pc, AppState& app, int minute) {
    const bool boundary = minute % 10 == 0;
    if (boundary && !app.tenMinuteSlotDone) {
        // An acquisition started within this boundary minute already counts in the slot the
        // boundary opens: closing it would store part of its count, then overwrite it later.
        const TimeOfDay now = pc.getTime();
        if (tenMinuteSlotOf(now.hour, minute) == app.tenMinuteSlot)
            app.tenMinuteSlotDone = true;
        else
            closeTenMinuteSlot(pc, app);
    }
    if (!boundary) app.tenMinuteSlotDone = false;
}

void loadTenMinuteCount(Machine& pc, AppState& app) {
    app.tenMinuteCount = count_file::continuedCount(
        *pc.drive, tenMinutePath(app), count_file::TEN_MINUTE_LINES, app.tenMinuteSlot);
}

std::array<EchoCount, 144> readTenMinuteCounts(const DriveC& drive, const AppState& app) {
    std::array<EchoCount, 144> counts;
    counts.fill(-1);
    try {
        const auto lines = readLines(readTextFile(drive, tenMinutePath(app)), counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const count_file::Stored stored = count_file::storedCountOf(lines[i]);
            if (stored.kind == count_file::Stored::Kind::Count) counts[i] = stored.count;
        }
    } catch (const IoFailure&) {
    }
    return counts;
}

}  // namespace pk7
