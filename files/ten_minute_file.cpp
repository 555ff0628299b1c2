#include "files/ten_minute_file.h"

#include <string>

#include "acquisition/echo.h"
#include "files/private/count_file.h"
#include "files/text_lines.h"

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

void closeTenMinuteSlot(Machine& pc, AppState& app) {
    app.tenMinuteSlotDone = true;
    writeTenMinuteFile(pc, app);
    app.tenMinuteCount = 0;
    const TimeOfDay now = pc.getTime();
    app.tenMinuteSlot = static_cast<std::int16_t>(now.hour * 6 + now.minute / 10);
    pc.gfx.setDrawColor(BLACK);
    drawCounters(pc, app);
}

void checkTenMinuteBoundary(Machine& pc, AppState& app, int minute) {
    const bool boundary = minute % 10 == 0;
    if (boundary && !app.tenMinuteSlotDone) {
        // An acquisition started within this boundary minute already counts in the slot the
        // boundary opens: closing it would store part of its count, then overwrite it later.
        const TimeOfDay now = pc.getTime();
        if (now.hour * 6 + minute / 10 == app.tenMinuteSlot)
            app.tenMinuteSlotDone = true;
        else
            closeTenMinuteSlot(pc, app);
    }
    if (!boundary) app.tenMinuteSlotDone = false;
}

void loadTenMinuteCount(Machine& pc, AppState& app) {
    const auto lines = readLines(readTextFile(*pc.drive, tenMinutePath(app)),
                                 static_cast<std::size_t>(count_file::TEN_MINUTE_LINES));
    if (app.tenMinuteSlot >= 0 && app.tenMinuteSlot < count_file::TEN_MINUTE_LINES)
        app.tenMinuteCount =
            decimalOrZero(afterSeparator(lines[static_cast<std::size_t>(app.tenMinuteSlot)]));
}

}  // namespace pk7
