// A whole station on the virtual PC: a temporary drive C with the station's files, the virtual
// PC with COM1 behind a given device, and the main program run on it until it ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual/virtual_pc.h"
#include "tests/support/key_bytes.h"
#include "tests/support/test_drive.h"

namespace pk7::test {

// An observer file of 40 lines with the given first name and name and a plausible station.
std::string observerFile(std::string_view firstName, std::string_view name);

// Settings lines (each gets CR LF) for a station on `port` with the given window and scan time.
std::string settingsFile(std::string_view port, double samplingCount, int scanTime,
                         double pointPeriod, int delayPoints, std::string_view language,
                         int saveInterval = 0, bool recordRaw = false);

struct StationSetup {
    CivilDateTime start{2004, 1, 5, 14, 0, 0};
    std::string settings = "*\r\n";
    std::string observer;  // empty: observerFile("Ann", "Observer")
    std::string marker;    // content of "sauve"
    std::string com1 = "sim:seed=1";
    double hoursLimit = 48;  // the virtual PC is switched off after this long
};

class Station {
  public:
    explicit Station(const StationSetup& setup);
    // Runs the program; returns its exit code (3 when the time limit switched the PC off).
    int run();

    TestDrive drive;
    std::unique_ptr<VirtualPc> pc;

    VirtualInput& input() { return pc->input; }
    // Schedules keys at seconds after the start.
    void keysAt(double seconds, std::string bytes);
    void clickAt(double seconds, int x, int y);
    // Keeps a copy of the screen as it is `seconds` after the start.
    void captureAt(double seconds);
    const Graphics* capture(double seconds) const;
    std::string file(std::string_view relative) const { return drive.read(relative); }
    std::string staFile(std::string_view dayKey) const;
    std::string shtFile(std::string_view dayKey) const;

  private:
    struct Capture {
        VirtualTimeUs at;
        std::unique_ptr<Graphics> screen;
    };
    std::vector<Capture> captures_;
    VirtualTimeUs start_;
    VirtualTimeUs limit_;
};

// A station on COM1 with a known window and scan time, `marker` in "sauve", recording the raw
// signal when `recordRaw`; a box with many echoes so ten minutes hold dozens of them.
StationSetup busyStation(CivilDateTime start, std::string marker, int saveInterval = 0,
                         bool recordRaw = false);

// Runs the program again on the drive of an earlier run (a restart after the PC was off), from
// `start` with COM1 behind `com1`, until Alt+X `seconds` later; returns its exit code.
int runAgain(const TestDrive& drive, const CivilDateTime& start, double seconds,
             const std::string& com1);

// The golden copy at `path` of the text `actual`: the file's bytes, nullopt when there is none;
// with PK7_UPDATE_GOLDEN=1 in the environment it writes `actual` there first (look at it before
// committing) and returns it.
std::optional<std::string> goldenText(const std::filesystem::path& path, std::string_view actual);

// Compares files of the station's drive C with the expected copies in `expectedDir`, each
// under its path relative to drive C; with PK7_UPDATE_GOLDEN=1 in the environment it writes
// them there instead (look at them before committing). Returns the differences, empty when all
// match.
std::string compareWithExpected(const Station& station, const std::filesystem::path& expectedDir,
                                std::initializer_list<std::string_view> relativePaths);

}  // namespace pk7::test
