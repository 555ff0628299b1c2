#include "acquisition/echo.h"

#include <limits>
#include <string>

#include "core/day_steps.h"
#include "files/hourly_file.h"
#include "platform/cp437.h"

namespace pk7 {

namespace {

constexpr BilingualText HOUR_COUNTER{"Echo(s) détecté(s) Heure: "_cp437,
                                     "Detected Echoe(s) Hour: "_cp437};
constexpr BilingualText SLOT_COUNTER{"Echo(s) détecté(s) 10mn : "_cp437,
                                     "Detected Echoe(s) 10mn: "_cp437};

// Both bounds belong to the echo side: the band is strictly between them.
bool isEchoPoint(const AppState& app) {
    return app.currentLevel <= app.referenceLevel - app.highThreshold ||
           app.currentLevel >= app.referenceLevel + app.lowThreshold;
}

void countNewEcho(Machine& pc, AppState& app) {
    // Counts go on from stored figures, so even a wide counter is kept from wrapping.
    if (app.hourCount < std::numeric_limits<EchoCount>::max()) ++app.hourCount;
    if (app.tenMinuteCount < std::numeric_limits<EchoCount>::max()) ++app.tenMinuteCount;
    if (app.beepOn) pc.beep();
    app.hourlyCounts[app.currentHour] = app.hourCount;
    drawCounters(pc, app);
    if (app.saveInterval == 0) writeHourlyFile(*pc.drive, app.dayFiles, app);
    showHourlyHistogram(pc, app);
}

}  // namespace

void detectEcho(Machine& pc, AppState& app) {
    if (isEchoPoint(app)) {
        if (app.deadTimeLeft == 0) countNewEcho(pc, app);
        // Every echo point restarts the dead time, counted or not.
        app.deadTimeLeft = app.delayPoints;
        pc.gfx.setDrawColor(LIGHT_RED);
        return;
    }
    pc.gfx.setDrawColor(LIGHT_RED);
    app.deadTimeLeft = static_cast<std::int16_t>(app.deadTimeLeft > 1 ? app.deadTimeLeft - 1 : 0);
    if (app.deadTimeLeft == 0) pc.gfx.setDrawColor(LIGHT_GREEN);
}

void drawCounters(Machine& pc, AppState& app) {
    if (app.aboutShown) return;
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.blitImage(480, 321, app.images.countersPatch);
    pc.gfx.drawText(325, 325,
                    std::string(pick(HOUR_COUNTER, app.language)) + std::to_string(app.hourCount));
    pc.gfx.drawText(
        325, 335,
        std::string(pick(SLOT_COUNTER, app.language)) + std::to_string(app.tenMinuteCount));
}

}  // namespace pk7
