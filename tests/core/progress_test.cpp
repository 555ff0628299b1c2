// The progress lines of a station: a whole run on the virtual PC (calibration, an hour closing,
// shutdown) and the signal lost and back, read against the files the station wrote.
#include "core/progress.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/support/station.h"
#include "web/station_pages.h"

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
    const std::regex coarse(
        R"(calibration, coarse phase: window \d+ of at most 60000 reads, average level \d+\.\d, )"
        R"(sought above 125 up to 130)");
    const std::regex fine(
        R"(calibration, fine phase: window \d+ reads, average level \d+\.\d, sought above 130 )"
        R"(and below 135)");
    const std::regex done(R"(calibration done: window (\d+) reads, average level (\d+\.\d))");
    const std::regex hour(R"(hour 14 closed: (\d+) echoes, level (\d+))");
    int coarseSteps = 0, fineSteps = 0, dones = 0, hours = 0;
    std::smatch match;
    for (const auto& line : lines) {
        coarseSteps += std::regex_match(line, coarse);
        fineSteps += std::regex_match(line, fine);
        if (std::regex_match(line, match, done)) {
            ++dones;
            // The window the settings file holds.
            const auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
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
    EXPECT_GE(coarseSteps, 1) << journal.str();
    EXPECT_GE(fineSteps, 1) << journal.str();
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

// No edge at all from the box: said after a minute, then every ten minutes while it lasts; an
// edge starts the minute again.
TEST(ProgressLines, ACalibrationWithoutAnyEdgeSaysSoEachTenMinutes) {
    auto app = std::make_unique<AppState>();
    app->comPortName = "COM1";
    std::ostringstream journal;
    ProgressLines lines(&journal);
    lines.enterPhase(ProgressLines::Phase::Calibration, *app);
    journal.str("");
    struct Step {
        double atSeconds;
        int level;
        const char* said;  // nothing: ""
        std::int64_t noSignalSeconds;
    };
    const Step steps[] = {
        {0, 0, "", 0},
        {59.9, 0, "", 59},
        {60, 0,
         "COM1: no signal from the box for 60 s: check the cable, the receiver's audio and "
         "the port\n",
         60},
        {61, 0, "", 61},
        {659.9, 0, "", 659},
        {660, 0,
         "COM1: no signal from the box for 660 s: check the cable, the receiver's audio "
         "and the port\n",
         660},
        {700, 3, "", 0},  // an edge came
        {759, 0, "", 59},
        {760, 0,
         "COM1: no signal from the box for 60 s: check the cable, the receiver's audio "
         "and the port\n",
         60},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atSeconds);
        app->currentLevel = static_cast<std::int16_t>(step.level);
        lines.watchInput(*app, static_cast<std::int64_t>(step.atSeconds * 1e6));
        EXPECT_EQ(journal.str(), step.said);
        EXPECT_EQ(lines.noSignalSeconds(), step.noSignalSeconds);
        journal.str("");
    }
}

// With nothing on the port the calibration still climbs to its end, saying the silence, and the
// web state shows it.
TEST(ProgressLines, ADeadInputIsSaidWithinAMinuteAndTheCalibrationGoesOn) {
    StationSetup setup;
    setup.settings = settingsFile("COM1", 0, 0, 0, 0, "GB");
    setup.com1 = "sim:mode=none";  // a box whose status never changes
    setup.hoursLimit = 0.05;       // three minutes: still calibrating
    Station station(setup);
    std::ostringstream journal;
    station.pc->machine.progress = &journal;
    StationBoard board;
    station.pc->machine.board = &board;
    station.run();
    const auto lines = linesOf(journal.str());
    int said = 0, steps = 0;
    for (const auto& line : lines) {
        said += line.starts_with("COM1: no signal from the box for 60 s: check the cable") ? 1 : 0;
        steps += line.starts_with("calibration, coarse phase: window ") ? 1 : 0;
    }
    EXPECT_EQ(said, 1) << journal.str();
    EXPECT_GE(steps, 10) << "the calibration goes on";
    const StationStatus status = publishedStatus(board);
    EXPECT_EQ(status.state, StationState::Calibrating);
    EXPECT_GE(status.noSignalSeconds, 170);
    EXPECT_NE(statusJson(status).find("\"no_signal_seconds\":"), std::string::npos);
}

TEST(ProgressLines, AHourIsSaidClosedWhenTheClockStepsToAnotherDateWithinIt) {
    auto app = std::make_unique<AppState>();
    app->currentHour = 14;
    app->dayFiles.dayKey = "05012004";
    app->referenceLevel = 128;
    std::ostringstream journal;
    ProgressLines lines(&journal);
    lines.enterPhase(ProgressLines::Phase::Acquisition, *app);
    app->hourCount = 7;
    lines.observe(*app, 0);
    // Two days later, the same hour: the new day's file holds nothing for it yet.
    app->dayFiles.dayKey = "07012004";
    app->hourCount = 0;
    lines.observe(*app, 0);
    lines.observe(*app, 0);
    EXPECT_EQ(journal.str(), "hour 14 closed: 7 echoes, level 128\n");
}

TEST(ProgressLines, TheSignalIsSaidLostOnceAndBackOnce) {
    auto app = std::make_unique<AppState>();
    std::ostringstream journal;
    ProgressLines lines(&journal);
    lines.enterPhase(ProgressLines::Phase::Acquisition, *app);
    app->referenceKnown = true;
    for (const int mean : {131, 0, 0, 0, 128, 129, 0}) {
        // As a scan end leaves them: the reference level and its text.
        app->referenceLevel = static_cast<std::int16_t>(mean);
        app->fluxText = std::to_string(mean);
        lines.observe(*app, 0);
        lines.observe(*app, 0);  // several polls a scan
    }
    EXPECT_EQ(
        journal.str(),
        "signal lost (mean level 0)\nsignal back (mean level 128)\nsignal lost (mean level 0)\n");
}

// A calibration sets the reference level and leaves the flux text of the scan before it: a "0"
// of a lost signal then is no lost signal of the acquisition that follows.
TEST(ProgressLines, TheSignalIsJudgedByTheReferenceLevelNotAnOldFluxText) {
    auto app = std::make_unique<AppState>();
    std::ostringstream journal;
    ProgressLines lines(&journal);
    app->referenceKnown = true;
    app->referenceLevel = 132;
    app->fluxText = "0";
    lines.enterPhase(ProgressLines::Phase::Acquisition, *app);
    lines.observe(*app, 0);
    EXPECT_EQ(journal.str(), "");
}

}  // namespace
}  // namespace pk7::test
