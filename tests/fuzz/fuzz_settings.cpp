// The settings file PK7.CFG as a hand edit may leave it: loadSettings reads it or ends with the
// invalid-number report (106), nothing else; what it read is within its promised ranges, and
// the panels drawn from it and saveSettings take any such values; the ten lines written read
// back to the same settings.
//   first byte: bit 0 set = the language is already chosen (a later configuration cycle)
#include <cmath>

#include "core/panel_steps.h"
#include "core/station_screen.h"
#include "files/settings_file.h"
#include "state/numbers.h"
#include "tests/fuzz/fuzz_support.h"
#include "ui/panels.h"

using namespace pk7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzStation station;
    if (size == 0) return 0;
    const bool languageChosen = data[0] & 1;
    station.drive.write("pelkorv7/PK7.CFG", fuzz::bytesOf(data + 1, size - 1));
    station.restart({2004, 3, 9, 7, 15, 0});
    AppState& app = *station.app;
    app.language = languageChosen ? "GB" : LANGUAGE_UNSET;
    try {
        loadSettings(*station.machine().drive, LoadedSettings::of(app));
    } catch (const IoFailure& failure) {
        FUZZ_CHECK(failure.code() == 106, failure.what());
        return 0;
    }
    FUZZ_CHECK(app.highThreshold >= 0 && app.highThreshold <= 120,
               std::to_string(app.highThreshold));
    FUZZ_CHECK(app.lowThreshold >= 0 && app.lowThreshold <= 120, std::to_string(app.lowThreshold));
    FUZZ_CHECK(app.samplingCount <= MAX_STORED_SAMPLING_COUNT, std::to_string(app.samplingCount));
    FUZZ_CHECK(std::isfinite(app.samplingCount) && std::isfinite(app.pointPeriod), "a number");
    FUZZ_CHECK(fuzz::isTextValue(app.comPortName), app.comPortName);
    FUZZ_CHECK(fuzz::isTextValue(app.language), app.language);
    FUZZ_CHECK(app.scanTimeKnown == ((app.pointPeriod > 0 && app.delayPoints > 0) ? 100 : 0), "");

    // At 00:xx the day preparation draws the panels from the values just read, before any
    // calibration or timed scan replaces them; the delay panel saves the settings.
    settleScansPerSave(app);
    StationScreen(station.machine().gfx, app).saveIntervalPanel();
    StationScreen(station.machine().gfx, app).delayPanel();
    saveSettings(*station.machine().drive, app);
    std::vector<std::string> lines;
    const std::string saved = station.drive.read("pelkorv7/PK7.CFG");
    FUZZ_CHECK(fuzz::crlfLines(saved, lines) && lines.size() == 10, saved);

    AppState again;
    again.language = LANGUAGE_UNSET;
    try {
        loadSettings(*station.machine().drive, LoadedSettings::of(again));
    } catch (const IoFailure& failure) {
        FUZZ_CHECK(false, std::string("the saved file does not read back: ") + failure.what());
    }
    FUZZ_CHECK(again.comPortName == app.comPortName, again.comPortName);
    FUZZ_CHECK(again.language == app.language, again.language);
    const double stored = static_cast<double>(roundHalfAway(app.samplingCount));
    FUZZ_CHECK(again.samplingCount == (stored > MAX_STORED_SAMPLING_COUNT ? 0 : stored), lines[1]);
    FUZZ_CHECK(again.highThreshold == app.highThreshold && again.lowThreshold == app.lowThreshold,
               lines[2]);
    FUZZ_CHECK(again.recordRaw == app.recordRaw, lines[4]);
    FUZZ_CHECK(again.scanTime == app.scanTime, lines[5]);
    const double period = std::fabs(again.pointPeriod - app.pointPeriod);
    FUZZ_CHECK(period <= std::fabs(app.pointPeriod) * 1e-10 || period < 1e-300, lines[6]);
    FUZZ_CHECK(again.delayPoints == app.delayPoints, lines[7]);
    FUZZ_CHECK(again.saveInterval == app.saveInterval, lines[9]);
    FUZZ_CHECK(!again.beepOn, "the beep line is never written");
    return 0;
}
