#include "acquisition/sampler.h"

#include <cmath>
#include <string>

#include "files/settings_file.h"
#include "state/numbers.h"

namespace pk7 {

namespace {

constexpr int LEVEL_CEILING = 255;
constexpr int PRE_SCAN_WINDOWS = 5;
constexpr int POWER_UP_PAUSE_MS = 1000;

}  // namespace

int sampleWindow(Machine& pc, const AppState& app) {
    // A real read counter compared with samplingCount makes ceil(samplingCount) reads; none
    // for 0 or less (and for a value that is not a number).
    if (!(app.samplingCount > 0)) return 0;
    const double wanted = std::ceil(app.samplingCount);
    const std::int64_t reads = wanted < 9.0e18 ? static_cast<std::int64_t>(wanted)
                                               : std::int64_t{9'000'000'000'000'000'000};
    const std::int64_t count = pc.ports->at(app.portBase).countRisingEdges(reads);
    return count > LEVEL_CEILING ? LEVEL_CEILING : static_cast<int>(count);
}

void powerUpInterface(Machine& pc, AppState& app) {
    pc.writeModemControl(app.portBase, MODEM_CONTROL_POWER_ON);
    pc.pauseMs(POWER_UP_PAUSE_MS);
}

void preScan(Machine& pc, AppState& app) {
    pc.gfx.blitImage(30, 100, app.images.traceBackground);
    pc.gfx.setDrawColor(LIGHT_GREEN);
    for (int window = 0; window < PRE_SCAN_WINDOWS; ++window) {
        app.currentLevel = static_cast<std::int16_t>(sampleWindow(pc, app));
        pc.gfx.drawLine(app.prevTracePos + 30, app.prevLevel + 100, app.tracePos + 30,
                        app.currentLevel + 100);
        app.prevTracePos = app.tracePos;
        app.prevLevel = app.currentLevel;
        app.traceLevels[static_cast<std::size_t>(app.tracePos)] = app.currentLevel;
        ++app.tracePos;
    }

    int sum = 0;
    for (int i = 0; i < PRE_SCAN_WINDOWS; ++i) sum += app.traceLevels[static_cast<std::size_t>(i)];
    app.calibrationAverage = sum / static_cast<double>(PRE_SCAN_WINDOWS);
    const std::int64_t rounded = roundHalfAway(app.calibrationAverage);
    app.referenceLevel = static_cast<std::int16_t>(rounded);

    pc.gfx.blitImage(369, 278, app.images.fluxPatch);
    pc.gfx.setDrawColor(BLUE);
    app.fluxText = std::to_string(rounded);
    pc.gfx.drawText(370, 290, app.fluxText);

    for (std::int16_t* threshold : {&app.highThreshold, &app.lowThreshold}) {
        if (*threshold > MAX_THRESHOLD) *threshold = MAX_THRESHOLD;
        if (*threshold < 0) *threshold = 0;
    }

    saveSettings(*pc.drive, app);

    pc.gfx.setDrawColor(LIGHT_GREEN);
    pc.gfx.blitImage(30, 100, app.images.traceBackground);
}

}  // namespace pk7
