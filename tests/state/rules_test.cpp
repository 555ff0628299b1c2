/*
 * Pins down small rules of the station at their borders: ten-minute slots, the save interval, exit
 * keys, the threshold range and click zones.
 */
#include "state/rules.h"

#include <gtest/gtest.h>

#include "state/keys.h"
#include "state/zone.h"

namespace pk7 {
namespace {

TEST(SlotRule, EachTenMinutesOfTheDayHasItsSlotInItsHour) {
    struct Case {
        int hour, minute, slot;
    };
    // Six slots an hour: 13:59 is 13 * 6 + 5 = 83, and 83 / 6 leads back to hour 13.
    const Case cases[] = {{0, 0, 0},    {0, 9, 0},     {0, 10, 1},   {10, 10, 61},
                          {13, 59, 83}, {23, 50, 143}, {23, 59, 143}};
    for (const Case& c : cases) {
        EXPECT_EQ(tenMinuteSlotOf(c.hour, c.minute), c.slot) << c.hour << ":" << c.minute;
        EXPECT_EQ(hourOfSlot(c.slot), c.hour) << c.slot;
    }
}

TEST(SaveRule, TheSaveIntervalInScansRoundsHalfAwayAndAZeroScanTimeIsOneSecond) {
    struct Case {
        int minutes, scanSeconds, scans;
    };
    // 15 minutes of 40-second scans are 900 / 40 = 22.5, rounded up to 23. An interval of 0
    // minutes stays 0.
    const Case cases[] = {{15, 30, 30}, {15, 40, 23}, {30, 80, 23}, {60, 0, 3600}, {0, 30, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(scansPerSaveFor(c.minutes, c.scanSeconds), c.scans)
            << c.minutes << " min, " << c.scanSeconds << " s";
}

TEST(KeyRule, OnlyEscAltXAndAltQEndTheProgram) {
    // Goes through each byte value, so a code wrongly taken as an exit key shows up too.
    for (int code = 0; code < 256; ++code) {
        const bool exits = code == KEY_ESC || code == KEY_ALT_X || code == KEY_ALT_Q;
        EXPECT_EQ(isExitKey(static_cast<std::uint8_t>(code)), exits) << code;
    }
    EXPECT_TRUE(thresholdInRange(0));
    EXPECT_TRUE(thresholdInRange(MAX_THRESHOLD));
    EXPECT_FALSE(thresholdInRange(MAX_THRESHOLD + 1));
    EXPECT_FALSE(thresholdInRange(-1));
}

TEST(ZoneRule, AClickZoneExcludesItsEdgesAndAnAreaIncludesThem) {
    constexpr Zone zone{10, 20, 30, 40};
    EXPECT_TRUE(zone.strictlyContains(11, 21));
    // Here only x lies on an edge, and in the next line only y does; one is enough to be outside.
    EXPECT_FALSE(zone.strictlyContains(10, 30));
    EXPECT_FALSE(zone.strictlyContains(20, 40));
    EXPECT_TRUE(zone.contains(10, 20));
    EXPECT_TRUE(zone.contains(30, 40));
    EXPECT_FALSE(zone.contains(31, 40));
    EXPECT_FALSE(NO_ZONE.strictlyContains(0, 0));
}

}  // namespace
}  // namespace pk7
