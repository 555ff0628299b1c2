// The state builder the fixtures stand on: each part it sets is whole and agrees with the
// program's own rules, and what a test does not name keeps the program's initial value.
#include "tests/support/app_state_builder.h"

#include <gtest/gtest.h>

namespace pk7::test {
namespace {

// Compares with literal values, not with the builder's own helpers, so a wrong derivation cannot
// agree with itself.
TEST(AppStateBuilder, ARunningStationIsWholeAndConsistent) {
    AppState app;
    runningStation().applyTo(app);
    EXPECT_EQ(app.comPortName, "COM1");
    EXPECT_EQ(app.portBase, 0x3F8);
    EXPECT_EQ(app.samplingCount, 6600);
    EXPECT_EQ(app.language, "GB");
    EXPECT_EQ(app.referenceLevel, 128);
    EXPECT_EQ(app.fluxText, "128");
    EXPECT_EQ(app.highThreshold, 70);
    EXPECT_EQ(app.lowThreshold, 70);
    EXPECT_EQ(app.delayPoints, 10);
    EXPECT_EQ(app.scanTime, 30);
    // 30 s over 256 points, 0.1171875 s each.
    EXPECT_DOUBLE_EQ(app.pointPeriod, 30 / 256.0);
    EXPECT_EQ(app.scanTimeKnown, 100);
    EXPECT_EQ(app.saveInterval, 15);
    EXPECT_EQ(app.currentHour, 14);
    // 14 whole hours of six slots, and minute 5 falls in the first slot of the next: 84 + 0.
    EXPECT_EQ(app.tenMinuteSlot, 84);
    // The key is day, month and year. The report's name has only month and two-digit year, and the
    // recordings' names add the hour, 14, to day, month and short year.
    EXPECT_EQ(app.dayFiles.dayKey, "05012004");
    EXPECT_EQ(app.dayFiles.hourlyFileName, "05012004.sta");
    EXPECT_EQ(app.dayFiles.tenMinuteFileName, "05012004.sht");
    EXPECT_EQ(app.dayFiles.reportFileName, "RMOB0104.txt");
    EXPECT_EQ(app.dayFiles.rawFileName, "05010414.RAW");
    EXPECT_EQ(app.dayFiles.indexFileName, "05010414.NDX");
    EXPECT_EQ(app.dayFiles.dateLabel, "Monday junuary 05 2004");
}

// Uses a leap day in its last minute, so the names and the slot are also tried at the end of their
// range.
TEST(AppStateBuilder, OnlyTheNamedPartsChange) {
    const AppState fresh;
    AppState app;
    // Set before the builder runs, to show that applyTo keeps what the record holds and does not
    // reset it.
    app.delayPoints = 3;
    AppStateBuilder().port("COM3").at({2004, 2, 29, 23, 59, 0}).applyTo(app);
    EXPECT_EQ(app.portBase, 0x3E8);
    // 23 * 6 + 5, the last of the day's 144 slots.
    EXPECT_EQ(app.tenMinuteSlot, 143);
    EXPECT_EQ(app.dayFiles.dayKey, "29022004");
    EXPECT_EQ(app.dayFiles.rawFileName, "29020423.RAW");
    EXPECT_EQ(app.delayPoints, 3) << "a field set before stays";
    EXPECT_EQ(app.language, fresh.language);
    EXPECT_EQ(app.samplingCount, fresh.samplingCount);
    EXPECT_EQ(app.scanTimeKnown, fresh.scanTimeKnown);
    EXPECT_EQ(app.highThreshold, fresh.highThreshold);
    EXPECT_EQ(app.referenceLevel, fresh.referenceLevel);
    EXPECT_EQ(app.saveInterval, fresh.saveInterval);

    // The exception comes from port() itself; no applyTo is needed to meet it.
    EXPECT_THROW(AppStateBuilder().port("COM5"), std::invalid_argument);
}

}  // namespace
}  // namespace pk7::test
