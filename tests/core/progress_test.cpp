// The progress lines of a station: a whole run on the virtual PC (calibration, an hour closing,
// shutdown) and the signal lost and back, read against the files the station wrote.
#include "core/progress.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/support/station.h"

namespace pk7::test {
namespace {

// std::getline drops each newline and yields nothing after the last one, so the final entry is the
// last line written. An empty text gives an empty vector, so callers check the size before front()
// or back().
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Starting at 14:50 and quitting at 15:10 crosses one hour boundary, 15:00, so one closing line is
// expected, for hour 14.
TEST(ProgressLines, ARunSaysItsCalibrationEachClosedHourAndTheFilesWritten) {
    StationSetup setup;
    setup.start = {2004, 1, 5, 14, 50, 0};
    setup.settings = settingsFile("COM1", 0, 0, 0, 0, "GB");  // no window yet: it calibrates
    setup.marker = "05012004\r\n";
    Station station(setup);
    std::ostringstream journal;
    station.pc->machine.progress = &journal;
    station.keysAt(20 * 60, ALT_X);  // 15:10

    ASSERT_EQ(station.run(), 0);

    const auto lines = linesOf(journal.str());
    ASSERT_GE(lines.size(), 4u) << journal.str();
    EXPECT_EQ(lines.front(), "calibrating the sampling window on COM1");
    // regex_match must cover the whole line, so a step line never counts as a done line, nor the
    // reverse, and added text would fail the counts below.
    const std::regex step(R"(calibration: window \d+ reads, average level \d+\.\d)");
    const std::regex done(R"(calibration done: window (\d+) reads, average level (\d+\.\d))");
    const std::regex hour(R"(hour 14 closed: (\d+) echoes, level (\d+))");
    int steps = 0, dones = 0, hours = 0;
    std::smatch match;
    for (const auto& line : lines) {
        steps += std::regex_match(line, step);
        if (std::regex_match(line, match, done)) {
            ++dones;
            // The window the settings file holds.
            const auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
            // Compared as numbers because the file may pad the window with blanks, which stoi
            // skips.
            EXPECT_EQ(std::stoi(settings.at(1)), std::stoi(match[1])) << line;
            EXPECT_GT(std::stod(match[2]), 130.0);
        }
        if (std::regex_match(line, match, hour)) {
            ++hours;
            // The count the day's file holds for hour 14.
            const auto hourly = splitCrlf(station.staFile("05012004"));
            EXPECT_EQ(hourly.at(14), "14;" + std::string(match[1])) << line;
            EXPECT_GT(std::stoi(match[2]), 100);
        }
    }
    EXPECT_GE(steps, 1) << journal.str();
    EXPECT_EQ(dones, 1) << journal.str();
    EXPECT_EQ(hours, 1) << journal.str();
    EXPECT_EQ(lines.back(), "stopped; files written: 05012004.sta 05012004.sht RMOB0104.txt");
}

TEST(ProgressLines, ACalibrationWithoutABoxSaysItFailed) {
    StationSetup setup;
    setup.settings = settingsFile("COM2", 0, 0, 0, 0, "GB");
    setup.com1 = "none";
    setup.hoursLimit = 0.1;  // the port dialog that follows waits for a person
    Station station(setup);
    std::ostringstream journal;
    station.pc->machine.progress = &journal;
    // No key is scripted, so the time limit has to end the run; its exit code is not checked.
    station.run();
    const auto lines = linesOf(journal.str());
    ASSERT_GE(lines.size(), 2u) << journal.str();
    EXPECT_EQ(lines.front(), "calibrating the sampling window on COM2");
    EXPECT_EQ(lines.back(), "calibration failed on COM2: no usable signal from the interface");
}

TEST(ProgressLines, TheSignalIsSaidLostOnceAndBackOnce) {
    auto app = std::make_unique<AppState>();
    std::ostringstream journal;
    ProgressLines lines(&journal);
    lines.enterPhase(ProgressLines::Phase::Acquisition, *app);
    // Only changes between zero and non-zero speak: 131 is silent, the first 0 says lost, the next
    // two nothing, 128 says back, 129 nothing, the last 0 lost again. That makes three lines from
    // fourteen calls.
    for (const char* flux : {"131", "0", "0", "0", "128", "129", "0"}) {
        app->fluxText = flux;
        lines.observe(*app, 0);
        lines.observe(*app, 0);  // several polls a scan
    }
    EXPECT_EQ(
        journal.str(),
        "signal lost (mean level 0)\nsignal back (mean level 128)\nsignal lost (mean level 0)\n");
}

}  // namespace
}  // namespace pk7::test
