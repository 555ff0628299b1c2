// pk7-setup run as an observer runs it: a bad station file writes nothing, a new station starts
// headless straight into the calibration with no key pressed (its report and upload file carry
// the observer's coordinates), and a second run over a station
// with counts changes only the observer file and the port.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/install/process_runner.h"
#include "tests/support/test_drive.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

// Each test starts the setup program as a child process in a fresh temporary folder and judges it
// by its exit code, its output and the files left under "drive c" and the home folder. The fixture
// writes the station text and starts the child in that folder, so the relative names in the
// arguments resolve there. STATION is the accepted baseline, which tests extend by a line or alter
// by replacing text. One test goes on to run the main program and then the upload program on the
// same drive, so its steps must keep that order.
constexpr std::string_view STATION =
    "language GB\nport COM1\nfirst-name Anne\nname Durand\ncountry France\ncity Lyon\n"
    "longitude 4 50 7 E\nlatitude 45 45 30 N\nfrequency 143.050\n";

class SetupRun : public ::testing::Test {
  protected:
    SetupRun() {
        std::random_device device;
        base = fs::temp_directory_path() / ("pk7-setup-" + std::to_string(device()));
        fs::create_directories(base / "home");
        // This map is the child's whole environment. With HOME inside the temporary folder,
        // host.conf is written there and not in the home of whoever runs the tests.
        environment = {{"HOME", (base / "home").string()}, {"PATH", "/usr/bin:/bin"}};
    }
    ~SetupRun() override { fs::remove_all(base); }
    ProcessResult setup(std::string_view stationFile) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the child reads the file. Truncation matters because some tests call setup more
        // than once.
        std::ofstream(base / "station.txt", std::ios::binary | std::ios::trunc) << stationFile;
        return runProcess(PK7_SETUP_PROGRAM, {"--drive-c", "drive c", "station.txt"}, base,
                          environment, "");
    }
    fs::path station() const { return base / "drive c" / "PELKORV7"; }

    fs::path base;
    std::map<std::string, std::string> environment;
};

TEST_F(SetupRun, ABadStationFileIsRefusedWithExitCode2AndNothingWritten) {
    const auto run = setup("language GB\nport COM5\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output,
              "pk7-setup: station.txt:2: port is COM1, COM2, COM3 or COM4, not COM5; "
              "nothing written\n");
    EXPECT_FALSE(fs::exists(base / "drive c"));
}

TEST_F(SetupRun, ANewStationStartsHeadlessStraightIntoTheCalibration) {
    const auto run = setup(STATION);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* folder : {"STA", "RMOB", "RAW", "NDX", "SHT"})
        EXPECT_TRUE(fs::is_directory(station() / "DATAS" / folder)) << folder;
    EXPECT_EQ(readHostFile(station() / "Pelkorv7"), readHostFile(PK7_MAIN_PROGRAM));

    // No key at all: the calibration is the first screen that acts, then the acquisition runs
    // until the quit key of the script's end.
    std::ofstream(base / "run.txt") << "start 2026-12-24 10:00:00\nat 10:20:00 key Alt+X\n";
    // The script starts on 24 December 2026, which gives the 12 and 26 in the names below:
    // RMOB1226.txt, the argument 2026-12 and Durand_122026rmob.TXT.
    const auto program =
        runProcess(PK7_MAIN_PROGRAM,
                   {"--drive-c", "drive c", "--com1", "sim", "--script", "run.txt", "--headless"},
                   base, environment, "");
    ASSERT_EQ(program.exitCode, 0) << program.output;
    const std::string settings = readHostFile(station() / "PK7.CFG");
    // Keeps the fixed offsets below inside the text: "COM1" and its line end fill 0 to 5, the
    // six-character number 6 to 11, and the next line end 12 and 13.
    ASSERT_GT(settings.size(), 14u);
    EXPECT_EQ(settings.substr(0, 6), "COM1\r\n");
    // stoi skips the leading blanks of the padded number, so "  6255" would read as 6255.
    EXPECT_GT(std::stoi(settings.substr(6, 6)), 100) << settings;  // a calibrated window
    EXPECT_EQ(settings.find("\r\nGB\r\n") != std::string::npos, true) << settings;
    // The month's report carries the observer's coordinates.
    const std::string report = readHostFile(station() / "DATAS" / "RMOB" / "RMOB1226.txt");
    // The literal is split because a hex escape swallows every hex digit after it, so the 5007
    // would become part of the character. 4 50 7 E gives 004, the code page 437 degree sign, then
    // 5007.
    EXPECT_NE(report.find("[LONGITUDE]004\xf8"
                          "5007"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Durand"), std::string::npos);
    // And so does the month's upload file.
    const auto upload = runProcess(
        PK7_RMOB_PROGRAM, {"--drive-c", "drive c", "--out", ".", "2026-12"}, base, environment, "");
    ASSERT_EQ(upload.exitCode, 0) << upload.output;
    const std::string uploadFile = readHostFile(base / "Durand_122026rmob.TXT");
    // The upload file writes d for the degree sign and pads degrees to three digits on both axes:
    // 45 45 30 N becomes 045d4530 N.
    EXPECT_NE(uploadFile.find("[Longitude]004d5007 E"), std::string::npos) << uploadFile;
    EXPECT_NE(uploadFile.find("[Latitude ]045d4530 N"), std::string::npos) << uploadFile;
}

TEST_F(SetupRun, TheHttpKeySetsTheWebPagesInHostConfKeepingItsOtherLines) {
    const fs::path conf = base / "home" / ".config" / "pelkorv7" / "host.conf";
    ASSERT_EQ(setup(std::string(STATION) + "http 8080\n").exitCode, 0);
    EXPECT_EQ(readHostFile(conf), "http 8080\n");
    // An unrelated line and an older http value, so the next run has something to keep and
    // something to replace.
    std::ofstream(conf, std::ios::binary | std::ios::trunc) << "com1 sim\nhttp 9000\n";
    const auto again = setup(std::string(STATION) + "http 127.0.0.1:8081\n");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(readHostFile(conf), "com1 sim\nhttp 127.0.0.1:8081\n");
    // Without the key host.conf is left alone.
    ASSERT_EQ(setup(STATION).exitCode, 0);
    EXPECT_EQ(readHostFile(conf), "com1 sim\nhttp 127.0.0.1:8081\n");
}

TEST_F(SetupRun, OnAStationWithCountsOnlyTheObserverFileAndThePortChange) {
    ASSERT_EQ(setup(STATION).exitCode, 0);
    const std::string settings =
        "COM1\r\n  6255\r\n12\r\n14\r\nRAW\r\n31\r\n 1.2109375000E-01\r\n10\r\nGB\r\n15\r\n";
    // These must survive byte for byte. The program's content is a made-up text, so copying the
    // real program over it would show.
    const std::map<std::string, std::string> kept = {
        {"Pelkorv7", "the station's program"},
        {"sauve", "24122026"},
        {"DATAS/STA/24122026.sta", "00;12\r\n01;40000\r\n"},
        {"DATAS/SHT/24122026.sht", "0;3\r\n"},
        {"DATAS/RMOB/RMOB1226.txt", "report"},
    };
    std::ofstream(station() / "PK7.CFG", std::ios::binary | std::ios::trunc) << settings;
    for (const auto& [name, bytes] : kept)
        std::ofstream(station() / name, std::ios::binary | std::ios::trunc) << bytes;

    std::string moved(STATION);
    // The search includes the value, since "name " alone would first match inside "first-name
    // Anne" further down. The lengths 9 and 11 cover the whole search texts.
    moved.replace(moved.find("port COM1"), 9, "port COM3");
    moved.replace(moved.find("name Durand"), 11, "name Martin");
    const auto run = setup(moved);

    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string expected = settings;
    // Both port names have four characters, so nothing after them shifts and the rest of the
    // settings can be compared exactly.
    expected.replace(0, 4, "COM3");
    EXPECT_EQ(readHostFile(station() / "PK7.CFG"), expected);
    for (const auto& [name, bytes] : kept) EXPECT_EQ(readHostFile(station() / name), bytes) << name;
    EXPECT_NE(readHostFile(station() / "OBSERVER.CFG").find("[NAME]\r\nMartin\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace pk7::test
