// What a scan's end keeps right where the stored settings no longer fit the scans: the seconds
// without signal follow the clock, and a recalibration to another window times the next scan.
#include <gtest/gtest.h>

#include "files/no_signal_layout.h"
#include "tests/support/station.h"
#include "tests/support/test_drive.h"

namespace pk7::test {
namespace {

// The stored scan time says 20 s; with no box the scans last about 31 s. Every second of the
// hours without signal is recorded, not 20 a scan.
TEST(ScanEnd, SecondsWithoutSignalAreTheSecondsThatPassed) {
    StationSetup setup;
    setup.start = {2004, 2, 10, 13, 59, 0};
    setup.settings = settingsFile("COM1", 6165, 20, 20 / 256.0, 10, "GB");
    setup.marker = "10022004\r\n";
    setup.com1 = "sim:mode=none";
    Station station(setup);
    station.keysAt(2.5 * 3600 + 60, ALT_X);  // 16:30
    ASSERT_EQ(station.run(), 0);

    const no_signal::DaySeconds record =
        no_signal::parse(station.file(std::string(no_signal::HOST_FOLDER) + "/10022004.nsg"));
    EXPECT_GE(record[13], 55);  // from the first scan's start, a second after the power-up
    EXPECT_EQ(record[14], 3600);
    EXPECT_EQ(record[15], 3600);
    // Up to the last scan end before 16:30.
    EXPECT_GE(record[16], 1800 - 40);
    EXPECT_LE(record[16], 1800);
}

// A stored window of 30000 reads saturates the default box; the recalibration finds a window
// about five times shorter, so the scans are too: the next scan is timed, the dead time stays.
TEST(ScanEnd, ARecalibrationToAnotherWindowTimesTheNextScan) {
    StationSetup setup;
    setup.settings = settingsFile("COM1", 30000, 153, 153 / 256.0, 15, "GB");
    setup.marker = "05012004\r\n";
    Station station(setup);
    station.keysAt(1800, ALT_X);
    ASSERT_EQ(station.run(), 0);

    const auto settings = splitCrlf(station.file("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    const int window = std::stoi(settings[1]);
    EXPECT_LT(window, 10000);
    const int scanTime = std::stoi(settings[5]);
    EXPECT_GE(scanTime, window * 255 / 50000 - 3) << "window " << window;  // 20 us a read
    EXPECT_LE(scanTime, window * 255 / 50000 + 3) << "window " << window;
    EXPECT_EQ(settings[7], "15");
}

}  // namespace
}  // namespace pk7::test
