// A whole station on the virtual PC fed by a recording made here: a steady receiver tone with
// noise and a few meteor echoes, played on COM1 as the interface box. The calibration finds its
// window, the first scan is timed, each echo is counted once, the files say so, and a second run
// writes the same bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/signals.h"
#include "tests/support/station.h"

namespace pk7::test {
namespace {

constexpr int RATE_HZ = 8000;

struct Echo {
    double startS;
    double hz;        // above the beat: more edges; below it: fewer
    double plateauS;  // at full strength, before the decay
};

// The receiver's audio: a 1 kHz beat at 0.3 of full scale with noise, and echoes, tones
// stronger than the beat that take the edge rate to their own frequency while they last.
std::string receiverRecording(double seconds, const std::vector<Echo>& echoes) {
    std::vector<float> samples = silence(seconds, RATE_HZ);
    addTone(samples, RATE_HZ, 1000, 0.3);
    addNoise(samples, 0.01, 42);
    for (const Echo& echo : echoes)
        addEcho(samples, RATE_HZ, echo.hz, echo.hz > 1000 ? 0.8 : 0.9, echo.startS, echo.plateauS,
                0.3);
    return wavFile(samples, RATE_HZ);
}

struct Outcome {
    int exitCode = -1;
    std::map<std::string, std::string> files;
};

const char* const STATION_FILES[] = {
    "pelkorv7/PK7.CFG",
    "pelkorv7/datas/sta/05012004.sta",
    "pelkorv7/datas/sht/05012004.sht",
    "pelkorv7/datas/rmob/RMOB0104.txt",
};

Outcome runStation(const std::string& recording, double quitAtS) {
    StationSetup setup;
    // A port but no calibrated window and no scan time: calibrate, then time the first scan.
    setup.settings = settingsFile("COM1", 0, 0, 0, 10, "GB");
    setup.marker = "05012004\r\n";
    TestDrive recordings(false);
    const auto path = recordings.root() / "receiver.wav";
    writeBytes(path, recording);
    setup.com1 = "wav:" + path.string();
    Station station(setup);
    station.keysAt(quitAtS, ALT_X);
    Outcome out;
    out.exitCode = station.run();
    for (const char* file : STATION_FILES)
        if (station.drive.exists(file)) out.files[file] = station.file(file);
    return out;
}

// The count of line `index` of a count file ("N;count"): -1 for "?".
int countOf(const std::string& file, std::size_t index) {
    const auto all = splitCrlf(file);
    if (index >= all.size()) return -2;
    const std::string value = all[index].substr(all[index].find(';') + 1);
    return value == "?" ? -1 : std::stoi(value);
}

TEST(WavStation, ARecordingCalibratesCountsItsEchoesAndGivesTheSameFilesTwice) {
    // Quiet until the calibration and the first timed scan are over (about 170 s), then six
    // echoes 25 s apart: short and long ones, five raising the edge rate and one lowering it.
    const std::vector<Echo> echoes = {{200, 2000, 1.0}, {225, 2000, 0.2}, {250, 2000, 3.0},
                                      {275, 2000, 1.0}, {300, 400, 1.0},  {325, 2000, 1.0}};
    const std::string recording = receiverRecording(370, echoes);
    const Outcome first = runStation(recording, 360);
    ASSERT_EQ(first.exitCode, 0);
    for (const char* file : STATION_FILES) ASSERT_TRUE(first.files.count(file)) << file;

    // The calibration reached its target: a mean level of about 125 to 129 edges a window, which
    // the 1 kHz beat gives with 6235 to 6475 reads of 20 us.
    const auto settings = splitCrlf(first.files.at("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[0], "COM1");
    const int window = std::stoi(settings[1]);
    EXPECT_GE(window, 6235);
    EXPECT_LE(window, 6475);
    // The first scan was timed: 255 windows of that many reads, each read 20 us.
    EXPECT_NEAR(std::stoi(settings[5]), 255 * window * 20e-6, 1.0);
    EXPECT_EQ(settings[7], "10");

    // Every echo counted once, in the hour and the ten-minute slot they fell in, and nothing else.
    const std::string& hourly = first.files.at("pelkorv7/datas/sta/05012004.sta");
    ASSERT_EQ(splitCrlf(hourly).size(), 24u);
    for (std::size_t hour = 0; hour < 24; ++hour)
        EXPECT_EQ(countOf(hourly, hour), hour == 14 ? 6 : -1) << "hour " << hour;
    const std::string& slots = first.files.at("pelkorv7/datas/sht/05012004.sht");
    ASSERT_EQ(splitCrlf(slots).size(), 144u);
    for (std::size_t slot = 0; slot < 144; ++slot)
        EXPECT_EQ(countOf(slots, slot), slot == 84 ? 6 : -1) << "slot " << slot;
    const auto report = splitCrlf(first.files.at("pelkorv7/datas/rmob/RMOB0104.txt"));
    ASSERT_GT(report.size(), 5u);
    EXPECT_EQ(report[5].substr(0, 3), " 05");
    EXPECT_EQ(report[5].substr(3 + 14 * 5, 6), "| 6  |");

    const Outcome second = runStation(recording, 360);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.files, first.files);
}

}  // namespace
}  // namespace pk7::test
