/*
 * Sets up a drive with the settings, observer and marker files, puts a device behind COM1 and runs
 * the main program against virtual time. Keys, clicks and screen captures are scheduled before
 * run(), all as offsets from the same start time. The clock's advance hook takes the captures and
 * ends an overlong run by throwing PowerOff, which run() turns into an exit code. Afterwards the
 * files left on the drive can be read, compared with golden copies, or used for another run by
 * runAgain().
 */
#include "tests/support/station.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "core/program.h"
#include "platform/port_factory.h"
#include "state/numbers.h"

namespace pk7::test {

std::string observerFile(std::string_view firstName, std::string_view name) {
    // Paired with `values` by index: both hold 20 entries, and the loop below writes each key line
    // followed by its value line.
    const std::string_view keys[] = {
        "[FIRST NAME]",    "[NAME]",         "[COUNTRY]",          "[CITY]",
        "[LONGITUDE Deg]", "[LONGITUDE MN]", "[LONGITUDE Sec]",    "[LONGITUDE +/-]",
        "[LATITUDE Deg]",  "[LATITUDE MN]",  "[LATITUDE Sec]",     "[LATITUDE +/-]",
        "[FREQUENCY]",     "[ANTENNA]",      "[AZIMUT Deg]",       "[ELEVATION Deg]",
        "[PRE-AMPLIFIER]", "[RECEIVER]",     "[OBSERVING METHOD]", "[REMARKS]"};
    const std::string values[] = {std::string(firstName),
                                  std::string(name),
                                  "France",
                                  "Lyon",
                                  "004",
                                  "50",
                                  "00",
                                  "-",
                                  "45",
                                  "45",
                                  "00",
                                  "+",
                                  "143.050",
                                  "Yagi 3el",
                                  "045",
                                  "10",
                                  " ",
                                  "FT817",
                                  "Pelkor v 7.1 Software",
                                  "Laptop"};
    std::string out;
    for (int i = 0; i < 20; ++i) {
        out += keys[i];
        out += "\r\n";
        out += values[i];
        out += "\r\n";
    }
    return out;
}

// The ten lines carry no keys, so their order alone gives them meaning.
std::string settingsFile(std::string_view port, double samplingCount, int scanTime,
                         double pointPeriod, int delayPoints, std::string_view language,
                         int saveInterval, bool recordRaw) {
    char period[32];
    // The blank flag puts a space where a minus sign would go: 33 / 256.0 = 0.12890625 becomes "
    // 1.2890625000E-01".
    std::snprintf(period, sizeof period, "% .10E", pointPeriod);
    std::string out;
    const auto line = [&](std::string_view text) {
        out += text;
        out += "\r\n";
    };
    line(port);
    line(rightAligned(roundHalfAway(samplingCount), 6));
    line("70");
    line("70");
    line(recordRaw ? "RAW" : "NO FILE");
    line(std::to_string(scanTime));
    line(period);
    line(std::to_string(delayPoints));
    line(language);
    line(std::to_string(saveInterval));
    return out;
}

Station::Station(const StationSetup& setup) {
    drive.write("pelkorv7/PK7.CFG", setup.settings);
    drive.write("pelkorv7/OBSERVER.CFG",
                setup.observer.empty() ? observerFile("Ann", "Observer") : setup.observer);
    drive.write("pelkorv7/sauve", setup.marker);
    pc = std::make_unique<VirtualPc>(drive.root(), setup.start);
    PortSpecError error;
    pc->ports.attach(0, makePortBackend("COM1", setup.com1, pc->clock, error));
    start_ = pc->clock.now();
    // Hours to microseconds: the default 48 gives 172,800,000,000.
    limit_ = start_ + static_cast<VirtualTimeUs>(setup.hoursLimit * 3600e6);
    // The hook keeps this station's address, so the object must not move while the clock can still
    // advance. The clock may step past a requested time, hence >=: the first advance at or after
    // it copies the screen, and the null check keeps later ones from replacing the copy. Captures
    // come before the limit check, so one due on the final advance is still taken.
    pc->clock.onAdvance = [this](VirtualTimeUs now) {
        for (auto& capture : captures_)
            if (!capture.screen && now >= capture.at)
                capture.screen = std::make_unique<Graphics>(pc->machine.gfx);
        if (now > limit_) throw PowerOff{3};
    };
}

// PowerOff unwinds the program from wherever it advanced the clock; any other exception goes on to
// the test.
int Station::run() {
    try {
        return runPelkorv7(pc->machine);
    } catch (const PowerOff& off) {
        return off.exitCode;
    }
}

void Station::captureAt(double seconds) {
    captures_.push_back({start_ + static_cast<VirtualTimeUs>(seconds * 1e6), nullptr});
}

// Times compare exactly, which works because captureAt() converts the same `seconds` with the same
// expression: 1.5 is start_ + 1,500,000 in both. Null when no such capture was asked for or the
// run ended before it. The station owns the screen.
const Graphics* Station::capture(double seconds) const {
    VirtualTimeUs at = start_ + static_cast<VirtualTimeUs>(seconds * 1e6);
    for (const auto& capture : captures_)
        if (capture.at == at) return capture.screen.get();
    return nullptr;
}

void Station::keysAt(double seconds, std::string bytes) {
    pc->input.scheduleKeys(start_ + static_cast<VirtualTimeUs>(seconds * 1e6), std::move(bytes));
}

void Station::clickAt(double seconds, int x, int y) {
    pc->input.scheduleMouse(start_ + static_cast<VirtualTimeUs>(seconds * 1e6),
                            VirtualInput::MouseEventKind::Click, x, y);
}

std::string Station::staFile(std::string_view dayKey) const {
    return drive.read("pelkorv7/datas/sta/" + std::string(dayKey) + ".sta");
}

std::string Station::shtFile(std::string_view dayKey) const {
    return drive.read("pelkorv7/datas/sht/" + std::string(dayKey) + ".sht");
}

// In update mode the returned text is `actual` itself, so a caller comparing the two finds them
// equal.
std::optional<std::string> goldenText(const std::filesystem::path& path, std::string_view actual) {
    if (goldenUpdateAsked()) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << actual;
        return std::string(actual);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream expected;
    expected << in.rdbuf();
    return expected.str();
}

// Goes through every path instead of stopping at the first mismatch, one line for each. A missing
// expected file is reported as a difference, but a file missing from the station's drive throws
// from read().
std::string compareWithExpected(const Station& station, const std::filesystem::path& expectedDir,
                                std::initializer_list<std::string_view> relativePaths) {
    std::string differences;
    for (std::string_view relative : relativePaths) {
        const std::string actual = station.file(relative);
        const std::filesystem::path expectedPath = expectedDir / relative;
        const std::optional<std::string> expected = goldenText(expectedPath, actual);
        if (!expected)
            differences += "no expected file " + expectedPath.string() + "\n";
        else if (*expected != actual)
            differences += std::string(relative) + " differs from " + expectedPath.string() + "\n";
    }
    return differences;
}

StationSetup busyStation(CivilDateTime start, std::string marker, int saveInterval,
                         bool recordRaw) {
    StationSetup setup;
    setup.start = start;
    // 256.0 keeps the division in floating point; 33 / 256 would be 0.
    setup.settings = settingsFile("COM1", 647, 33, 33 / 256.0, 10, "GB", saveInterval, recordRaw);
    setup.marker = std::move(marker);
    setup.com1 = "sim:seed=3,read=200,echoes=600";
    return setup;
}

// Writes no files first, so the program finds the settings, marker and data as the earlier run
// left them. No time limit is installed here: Alt+X is what ends the run.
int runAgain(const TestDrive& drive, const CivilDateTime& start, double seconds,
             const std::string& com1) {
    VirtualPc pc(drive.root(), start);
    PortSpecError error;
    pc.ports.attach(0, makePortBackend("COM1", com1, pc.clock, error));
    pc.input.scheduleKeys(pc.clock.now() + static_cast<VirtualTimeUs>(seconds * 1e6), ALT_X);
    return runPelkorv7(pc.machine);
}

}  // namespace pk7::test
