// Whole-program runs on the virtual PC: a station's drive C, scripted keys and clicks, the
// simulated interface box on COM1; the files and screens checked where they matter.
#include "core/program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/port_factory.h"
#include "tests/support/screen_checks.h"
#include "tests/support/station.h"

namespace pk7::test {
namespace {

using test::countColour;
using test::textShown;

// The count of hour or slot `index` in a count file: -1 for "?".
int countOf(const std::string& file, int index) {
    auto all = splitCrlf(file);
    if (index >= static_cast<int>(all.size())) return -2;
    const std::string& line = all[static_cast<std::size_t>(index)];
    std::string value = line.substr(line.find(';') + 1);
    return value == "?" ? -1 : std::stoi(value);
}

bool farewellShown(const MemoryConsole& console) {
    return console.rowText(5).substr(4, 26) == "BY from PELKOR V 7.1 DOS !" &&
           console.cell(5, 5).fg == 14 && console.cell(5, 5).bg == 1 && console.cell(5, 9).fg == 7;
}

// A calibrated station on COM1 with a known scan time: no calibration, a pre-scan.
StationSetup calibratedStation() {
    StationSetup setup;
    setup.settings = settingsFile("COM1", 6600, 33, 33 / 256.0, 10, "GB");
    setup.marker = "05012004\r\n";
    return setup;
}

TEST(Program, QuitInTheLanguageScreenShowsTheFarewellAndKeepsTheFiles) {
    StationSetup setup;
    setup.marker = "05012004\r\n";
    Station station(setup);
    const std::string storedDay =
        crlfLines({"0;?",  "1;?",  "2;?",  "3;?",  "4;?",  "5;?",  "6;?",  "7;?",
                   "8;?",  "9;?",  "10;?", "11;?", "12;?", "13;4", "14;9", "15;?",
                   "16;?", "17;?", "18;?", "19;?", "20;?", "21;?", "22;?", "23;?"});
    station.drive.write("pelkorv7/datas/sta/05012004.sta", storedDay);
    std::string slots;
    for (int s = 0; s < 144; ++s) slots += std::to_string(s) + (s == 84 ? ";3" : ";?") + "\r\n";
    station.drive.write("pelkorv7/datas/sht/05012004.sht", slots);
    station.keysAt(1, ESC);

    EXPECT_EQ(station.run(), 0);
    EXPECT_TRUE(farewellShown(station.pc->console));
    // Nothing was counted in this run: the stored counts stay as they were.
    EXPECT_EQ(station.staFile("05012004"), storedDay);
    EXPECT_EQ(station.shtFile("05012004"), slots);
    EXPECT_TRUE(station.drive.exists("pelkorv7/datas/rmob/RMOB0104.txt"));
}

TEST(Program, CalibratedStationPreScansCountsAndSavesOnExit) {
    Station station(calibratedStation());
    station.captureAt(10);  // long before the first scan ends
    station.keysAt(600, ALT_X);

    EXPECT_EQ(station.run(), 0);
    EXPECT_TRUE(farewellShown(station.pc->console));
    auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[0], "COM1");
    EXPECT_EQ(settings[1], "  6600");  // no calibration ran
    EXPECT_EQ(settings[5], "33");
    std::string hourly = station.staFile("05012004");
    EXPECT_EQ(splitCrlf(hourly).size(), 24u);
    EXPECT_GE(countOf(hourly, 14), 0);
    EXPECT_EQ(countOf(hourly, 13), -1);
    EXPECT_GE(countOf(station.shtFile("05012004"), 84), 0);
    EXPECT_EQ(station.pc->ports.at(0x3F8).readModemStatus() & 0xF0, 0);  // the box is off
    // The pre-scan has drawn a flux value already.
    const Graphics* early = station.capture(10);
    ASSERT_NE(early, nullptr);
    EXPECT_GT(countColour(*early, 370, 290, 400, 297, BLUE), 0);
}

TEST(Program, CalibratedWindowWithoutScanTimeTakesAReferenceAndTimesTheFirstScan) {
    StationSetup setup = calibratedStation();
    setup.settings = settingsFile("COM1", 6600, 0, 0, 0, "GB");
    Station station(setup);
    station.captureAt(10);
    station.keysAt(300, ALT_X);

    EXPECT_EQ(station.run(), 0);
    auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[1], "  6600");
    int scanTime = std::stoi(settings[5]);
    EXPECT_GT(scanTime, 10);
    EXPECT_LT(scanTime, 120);
    EXPECT_EQ(settings[7], "10");  // the dead time set by the first timed scan
    // No reference is stored with the window: the pre-scan takes one, so its flux shows.
    const Graphics* early = station.capture(10);
    ASSERT_NE(early, nullptr);
    EXPECT_GT(countColour(*early, 370, 290, 400, 297, BLUE), 0);
    // Compared with a reference of 0, every point of the timed scan was an echo (256).
    EXPECT_LT(countOf(station.staFile("05012004"), 14), 20);
}

TEST(Program, PortRestartSettingsAskThePortCalibrateAndTimeTheFirstScan) {
    StationSetup setup;
    setup.settings = " \r\n";
    setup.marker = "05012004\r\n";
    Station station(setup);
    station.keysAt(1, "g");  // language screen: the first cycle reads the language line as empty
    station.keysAt(2, "1");  // port dialog: COM1
    station.keysAt(900, ALT_X);

    EXPECT_EQ(station.run(), 0);
    auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[0], "COM1");
    EXPECT_EQ(settings[2], "70");
    EXPECT_EQ(settings[3], "70");
    int window = std::stoi(settings[1]);
    EXPECT_GT(window, 100);
    EXPECT_LT(window, 60000);
    EXPECT_EQ(settings[7], "10");
    EXPECT_GT(std::stoi(settings[5]), 0);
}

TEST(Program, FirstStartGoesThroughLanguageObserverFormPortAndCalibration) {
    StationSetup setup;
    setup.observer = observerFile("A", "B");
    setup.marker = "";
    setup.com1 = "sim:seed=1,echoes=200";  // enough echoes to count some in these minutes
    Station station(setup);
    station.keysAt(1, "g");
    // Observer form: name, first name, country, city, longitude, East, latitude, North, seven
    // optional entries left as they are, then Alt+S.
    station.keysAt(2, "Smith\rAnn\rFrance\rLyon\r0045000\r\r454500\r\r\r\r\r\r\r\r\r" + ALT_S);
    station.keysAt(3, "1");
    station.keysAt(1200, ALT_X);

    EXPECT_EQ(station.run(), 0);
    EXPECT_TRUE(farewellShown(station.pc->console));
    auto observer = splitCrlf(station.file("pelkorv7/OBSERVER.CFG"));
    ASSERT_EQ(observer.size(), 40u);
    EXPECT_EQ(observer[1], "Ann");
    EXPECT_EQ(observer[3], "Smith");
    EXPECT_EQ(observer[9], "004");
    EXPECT_EQ(observer[11], "50");
    EXPECT_EQ(observer[13], "00");
    EXPECT_EQ(observer[15], "-");
    EXPECT_EQ(observer[23], "+");
    auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[0], "COM1");
    EXPECT_EQ(settings[8], "GB");
    EXPECT_GT(std::stoi(settings[1]), 100);
    EXPECT_EQ(station.file("pelkorv7/sauve"), "05012004\r\n");
    std::string hourly = station.staFile("05012004");
    EXPECT_GT(countOf(hourly, 14), 0);  // echoes were counted
    EXPECT_EQ(compareWithExpected(
                  station, std::filesystem::path(PK7_TEST_DATA) / "program" / "first_start",
                  {"pelkorv7/PK7.CFG", "pelkorv7/OBSERVER.CFG", "pelkorv7/datas/sta/05012004.sta",
                   "pelkorv7/datas/sht/05012004.sht", "pelkorv7/datas/rmob/RMOB0104.txt"}),
              "");
}

TEST(Program, NoBoxOnThePortShowsTheInterfaceErrorAndAsksThePortAgain) {
    StationSetup setup;
    setup.settings = settingsFile("COM1", 0, 0, 0, 0, "GB");
    setup.marker = "05012004\r\n";
    // Fast reads, so the calibration gives up within minutes of virtual time.
    setup.com1 = "sim:mode=none,read=1";
    Station station(setup);
    station.captureAt(400);  // the port dialog after the error
    station.keysAt(401, ESC);

    EXPECT_EQ(station.run(), 0);
    EXPECT_TRUE(farewellShown(station.pc->console));
    EXPECT_EQ(station.file("pelkorv7/PK7.CFG"), "");  // emptied by the error dialog
    const Graphics* dialog = station.capture(400);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(textShown(*dialog, 110, 75, "ERROR !", BLACK));
    EXPECT_TRUE(textShown(*dialog, 38, 130, "NO INTERFACE on your COM port ?", RED));
}

struct ExitCase {
    const char* name;
    std::string keys;
    bool clickQuit;
};

class ProgramExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProgramExit, EveryExitRunsTheShutdownSequence) {
    Station station(calibratedStation());
    if (GetParam().clickQuit) {
        station.clickAt(120, 195, 30);
    } else {
        station.keysAt(120, GetParam().keys);
    }
    EXPECT_EQ(station.run(), 0);
    EXPECT_TRUE(farewellShown(station.pc->console));
    EXPECT_GE(countOf(station.staFile("05012004"), 14), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ProgramExit,
                         ::testing::Values(ExitCase{"Esc", ESC, false},
                                           ExitCase{"AltX", ALT_X, false},
                                           ExitCase{"AltQ", ALT_Q, false},
                                           ExitCase{"Minus", "-", false},
                                           ExitCase{"QuitButton", "", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Program, ResetInThePortDialogAfterAPortRestartAsksLanguageAndPortAgain) {
    Station station(calibratedStation());
    station.keysAt(120, ALT_C);  // port restart
    station.keysAt(121, ALT_R);  // Reset in the port dialog
    station.captureAt(122);      // the language screen
    station.keysAt(123, "f");
    station.captureAt(124);  // the port dialog again
    station.keysAt(125, ESC);

    EXPECT_EQ(station.run(), 0);
    const Graphics* language = station.capture(122);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->pixel(110, 220), BLUE);  // French flag
    EXPECT_EQ(language->pixel(160, 220), RED);
    const Graphics* port = station.capture(124);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->pixel(240, 250), WHITE);  // COM1 button face, raised
    EXPECT_EQ(port->pixel(232, 252), LIGHT_GREY);
    EXPECT_EQ(station.file("pelkorv7/PK7.CFG"), "*\r\n");
}

TEST(Program, RunAcrossMidnightAtTheEndOfAMonthWritesBothDaysAndBothReports) {
    StationSetup setup;
    setup.start = {2004, 1, 31, 23, 40, 0};
    setup.settings = settingsFile("COM1", 6600, 33, 33 / 256.0, 10, "GB", 0, true);
    setup.marker = "31012004\r\n";
    Station station(setup);
    station.keysAt(40 * 60, ALT_X);  // 00:20 on 1 February

    EXPECT_EQ(station.run(), 0);
    std::string january = station.staFile("31012004");
    EXPECT_GE(countOf(january, 23), 0);
    EXPECT_GE(countOf(station.shtFile("31012004"), 143), 0);
    std::string february = station.staFile("01022004");
    EXPECT_GE(countOf(february, 0), 0);
    EXPECT_EQ(countOf(february, 1), -1);
    EXPECT_EQ(station.file("pelkorv7/sauve"), "01022004\r\n");
    EXPECT_TRUE(station.drive.exists("pelkorv7/datas/rmob/RMOB0104.txt"));
    EXPECT_TRUE(station.drive.exists("pelkorv7/datas/rmob/RMOB0204.txt"));
    for (const char* name :
         {"raw/31010423.RAW", "ndx/31010423.NDX", "raw/01020400.RAW", "ndx/01020400.NDX"})
        EXPECT_TRUE(station.drive.exists(std::string("pelkorv7/datas/") + name)) << name;
    EXPECT_EQ(station.drive.read("pelkorv7/datas/raw/31010423.RAW").size() % 255, 0u);
    EXPECT_EQ(compareWithExpected(
                  station, std::filesystem::path(PK7_TEST_DATA) / "program" / "month_end_midnight",
                  {"pelkorv7/datas/sta/31012004.sta", "pelkorv7/datas/sht/31012004.sht",
                   "pelkorv7/datas/sta/01022004.sta", "pelkorv7/datas/sht/01022004.sht",
                   "pelkorv7/datas/rmob/RMOB0104.txt", "pelkorv7/datas/rmob/RMOB0204.txt",
                   "pelkorv7/datas/ndx/31010423.NDX", "pelkorv7/datas/ndx/01020400.NDX"}),
              "");
}

// Saturates (every read a fresh edge) for its first windows, then is the box behind it; keeps
// the number of reads of every window.
class SaturatingAtFirst final : public PortBackend {
  public:
    SaturatingAtFirst(std::unique_ptr<PortBackend> box, int saturatedWindows)
        : box_(std::move(box)), saturatedWindows_(saturatedWindows) {}
    std::uint8_t readModemStatus() override { return box_->readModemStatus(); }
    void writeModemControl(std::uint8_t value) override { box_->writeModemControl(value); }
    std::int64_t countRisingEdges(std::int64_t reads) override {
        windowReads.push_back(reads);
        std::int64_t edges = box_->countRisingEdges(reads);
        return saturatedWindows_-- > 0 ? reads : edges;
    }
    std::vector<std::int64_t> windowReads;

  private:
    std::unique_ptr<PortBackend> box_;
    int saturatedWindows_;
};

TEST(Program, SaturatedScanRecalibratesAt128ReadsAndTheAcquisitionGoesOn) {
    Station station(calibratedStation());
    PortSpecError error;
    auto port = std::make_unique<SaturatingAtFirst>(
        makePortBackend("COM1", "sim:seed=1", station.pc->clock, error),
        5 + 255);  // the pre-scan and the first scan
    SaturatingAtFirst& box = *port;
    station.pc->ports.attach(0, std::move(port));
    station.captureAt(900);
    station.keysAt(901, ALT_X);

    EXPECT_EQ(station.run(), 0);
    ASSERT_GT(box.windowReads.size(), 5u + 255u + 1u);
    EXPECT_EQ(box.windowReads[5], 6600);       // the first scan, at the stored window
    EXPECT_EQ(box.windowReads[5 + 255], 128);  // the recalibration starts again at 128
    auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    int window = std::stoi(settings[1]);
    EXPECT_GT(window, 5000);  // calibrated again on the box's normal signal
    EXPECT_LT(window, 8000);
    const Graphics* later = station.capture(900);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(textShown(*later, 34, 75, "STATUS :", BLACK));
    EXPECT_TRUE(textShown(*later, 110, 75, "Acquisition without recording in RAW  file", BLACK));
    EXPECT_GE(countOf(station.staFile("05012004"), 14), 0);
}

}  // namespace
}  // namespace pk7::test
