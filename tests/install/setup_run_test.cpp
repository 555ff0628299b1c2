// pk7-setup run as an observer runs it: a bad station file writes nothing, a new station starts
// headless straight into the calibration with no key pressed (its report and upload file carry
// the observer's coordinates), and a second run over a station
// with counts changes only the observer file and the port.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/drive_c.h"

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

// Every file under `folder` with its bytes (folders as "/"), to show a run changed nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_directory() ? "/" : readHostFile(entry.path());
    }
    return files;
}

TEST_F(SetupRun, ABadStationFileIsRefusedWithExitCode2AndNothingWritten) {
    const auto run = setup("language GB\nport COM5\n");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output,
              "pk7-setup: station.txt:2: port is COM1, COM2, COM3 or COM4, not COM5\n"
              "pk7-setup: station.txt:2: no name line\n"
              "pk7-setup: station.txt:2: no country line\n"
              "pk7-setup: station.txt:2: no city line\n"
              "pk7-setup: station.txt:2: no longitude line\n"
              "pk7-setup: station.txt:2: no latitude line\n"
              "pk7-setup: station.txt: nothing written\n");
    EXPECT_FALSE(fs::exists(base / "drive c"));
}

// Over a station set up before, with a host.conf of its own: each refusal leaves both as they
// were, byte for byte.
TEST_F(SetupRun, RefusedRunsLeaveDriveCAndHostConfAsTheyWere) {
    ASSERT_EQ(setup(STATION).exitCode, 0);
    const fs::path conf = base / "home" / ".config" / "pelkorv7" / "host.conf";
    fs::create_directories(conf.parent_path());
    std::ofstream(conf, std::ios::binary) << "com1 sim\nhttp 8080\n";
    const auto before = snapshot(base / "drive c");
    const std::string confBefore = readHostFile(conf);

    std::ofstream(base / "big.txt", std::ios::binary)
        << std::string(STATION) << std::string(64 * 1024, '#') << "\n";
    ASSERT_EQ(::mkfifo((base / "fifo").c_str(), 0600), 0);
    std::ofstream(base / "negative.txt", std::ios::binary)
        << std::string(STATION) << "azimuth -5\nelevation -1\n";
    const struct {
        const char* file;
        int exitCode;
        std::string output;
    } cases[] = {
        {"negative.txt", 2,
         "pk7-setup: negative.txt:10: azimuth is a whole number from 0 to 360, not -5\n"
         "pk7-setup: negative.txt:11: elevation is a whole number from 0 to 90, not -1\n"
         "pk7-setup: negative.txt: nothing written\n"},
        {"fifo", 2, "pk7-setup: fifo: a FIFO, not a station file; nothing written\n"},
        {"/dev/null", 2, "pk7-setup: /dev/null: a device, not a station file; nothing written\n"},
        {"big.txt", 2,
         "pk7-setup: big.txt: larger than 64 KiB, not a station file; nothing written\n"},
        {"missing.txt", 2, "pk7-setup: missing.txt: No such file or directory; nothing written\n"},
        {".", 2, "pk7-setup: .: a folder, not a station file; nothing written\n"},
    };
    for (const auto& c : cases) {
        const auto run =
            runProcess(PK7_SETUP_PROGRAM, {"--drive-c", "drive c", c.file}, base, environment, "");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.file;
        EXPECT_EQ(run.output, c.output) << c.file;
        EXPECT_EQ(snapshot(base / "drive c"), before) << c.file;
        EXPECT_EQ(readHostFile(conf), confBefore) << c.file;
    }

    // A station running on that drive C: refused with its pid, and nothing written either.
    DriveLock::Outcome outcome = DriveLock::Outcome::Failed;
    std::string message;
    const DriveLock running = DriveLock::take(DriveC(base / "drive c"), outcome, message);
    ASSERT_EQ(outcome, DriveLock::Outcome::Held) << message;
    const auto held = snapshot(base / "drive c");  // the running station's lock file added
    std::string moved(STATION);
    moved.replace(moved.find("port COM1"), 9, "port COM2");
    const auto run = setup(moved);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("in use by another Pelkorv7 (pid " + std::to_string(::getpid()) +
                              "); nothing written"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(snapshot(base / "drive c"), held);
    EXPECT_EQ(readHostFile(conf), confBefore);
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
    const auto program =
        runProcess(PK7_MAIN_PROGRAM,
                   {"--drive-c", "drive c", "--com1", "sim", "--script", "run.txt", "--headless"},
                   base, environment, "");
    ASSERT_EQ(program.exitCode, 0) << program.output;
    const std::string settings = readHostFile(station() / "PK7.CFG");
    ASSERT_GT(settings.size(), 14u);
    EXPECT_EQ(settings.substr(0, 6), "COM1\r\n");
    EXPECT_GT(std::stoi(settings.substr(6, 6)), 100) << settings;  // a calibrated window
    // Both thresholds as the port dialog gives a new port, so the first scan is no echo storm.
    const auto lines = splitCrlf(settings);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[2], "70");
    EXPECT_EQ(lines[3], "70");
    // The box makes about 30 echoes an hour: nowhere near one an echo per trace point.
    const auto hours = splitCrlf(readHostFile(station() / "DATAS" / "STA" / "24122026.sta"));
    ASSERT_EQ(hours.size(), 24u);
    ASSERT_TRUE(hours[10].starts_with("10;")) << hours[10];
    EXPECT_LT(std::stoi(hours[10].substr(3)), 40) << hours[10];
    EXPECT_EQ(settings.find("\r\nGB\r\n") != std::string::npos, true) << settings;
    // The month's report carries the observer's coordinates.
    const std::string report = readHostFile(station() / "DATAS" / "RMOB" / "RMOB1226.txt");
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
    EXPECT_NE(uploadFile.find("[Longitude]004d5007 E"), std::string::npos) << uploadFile;
    EXPECT_NE(uploadFile.find("[Latitude ]045d4530 N"), std::string::npos) << uploadFile;
}

// host.conf is every station's of this user: one station's web address there would make the
// next station on another drive C refuse to start on the same port.
TEST_F(SetupRun, TheHttpKeyLeavesHostConfAloneAndSaysHowToStartThePages) {
    const fs::path conf = base / "home" / ".config" / "pelkorv7" / "host.conf";
    const auto fresh = setup(std::string(STATION) + "http 8080\n");
    ASSERT_EQ(fresh.exitCode, 0) << fresh.output;
    EXPECT_FALSE(fs::exists(conf));
    EXPECT_NE(fresh.output.find("station.txt:10: http is not written to host.conf, which every "
                                "station of this user reads: start this station with --http 8080"),
              std::string::npos)
        << fresh.output;
    fs::create_directories(conf.parent_path());
    std::ofstream(conf, std::ios::binary) << "com1 sim\nhttp 9000\n";
    ASSERT_EQ(setup(std::string(STATION) + "http 127.0.0.1:8081\n").exitCode, 0);
    EXPECT_EQ(readHostFile(conf), "com1 sim\nhttp 9000\n");
}

TEST_F(SetupRun, ThresholdsAndTheSaveIntervalOfTheFileAreStored) {
    const auto lines = [&] { return splitCrlf(readHostFile(station() / "PK7.CFG")); };
    ASSERT_EQ(setup(std::string(STATION) + "high-threshold 40\nsave-every 30\n").exitCode, 0);
    auto settings = lines();
    ASSERT_GE(settings.size(), 10u);
    EXPECT_EQ(settings[2], "40");
    EXPECT_EQ(settings[3], "70");
    EXPECT_EQ(settings[9], "30");
    // Given again over the station: changed; left out: kept.
    ASSERT_EQ(setup(std::string(STATION) + "low-threshold 100\n").exitCode, 0);
    settings = lines();
    ASSERT_GE(settings.size(), 10u);
    EXPECT_EQ(settings[2], "40");
    EXPECT_EQ(settings[3], "100");
    EXPECT_EQ(settings[9], "30");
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
