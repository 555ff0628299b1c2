// The record of the time without signal: a scan's seconds split over the hours and across
// midnight, and the file read back whatever a hand or a cut left in it.
#include "files/no_signal_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace pk7 {
namespace {

struct Piece {
    int year, month, day, hour, seconds;
    friend bool operator==(const Piece&, const Piece&) = default;
};

std::vector<Piece> split(CivilDay day, int endSecond, int seconds) {
    std::vector<Piece> pieces;
    splitAcrossHours(day, endSecond, seconds, [&](const CivilDay& d, int hour, int s) {
        pieces.push_back({d.year, d.month, d.day, hour, s});
    });
    return pieces;
}

TEST(NoSignalRecord, AScanIsSplitOverTheHoursAndDaysItRanIn) {
    struct Case {
        const char* what;
        CivilDay day;
        int endSecond;
        int seconds;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"within an hour", {2004, 2, 10}, 3 * 3600 + 600, 32, {{2004, 2, 10, 3, 32}}},
        {"ending on the hour", {2004, 2, 10}, 4 * 3600, 32, {{2004, 2, 10, 3, 32}}},
        {"across the hour",
         {2004, 2, 10},
         4 * 3600 + 12,
         32,
         {{2004, 2, 10, 4, 12}, {2004, 2, 10, 3, 20}}},
        {"across midnight into the 1st of March of a leap year",
         {2004, 3, 1},
         10,
         32,
         {{2004, 3, 1, 0, 10}, {2004, 2, 29, 23, 22}}},
        {"across the new year", {2005, 1, 1}, 5, 7, {{2005, 1, 1, 0, 5}, {2004, 12, 31, 23, 2}}},
        {"nothing", {2004, 2, 10}, 100, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.day, c.endSecond, c.seconds), c.pieces) << c.what;
    EXPECT_EQ(noSignalFileName({2004, 2, 9}), "09022004.nsg");
    EXPECT_EQ(previousDay({2003, 3, 1}).day, 28);
}

TEST(NoSignalRecord, TheFileIsReadBackWhateverItHolds) {
    no_signal::DaySeconds seconds{};
    seconds[3] = 3600;
    seconds[6] = 17;
    const std::string text = no_signal::format(seconds);
    EXPECT_EQ(text.substr(0, 15), "0;0\r\n1;0\r\n2;0\r\n");
    EXPECT_EQ(no_signal::parse(text), seconds);

    // Damaged lines read as no time, a value beyond the hour as the hour; a cut file keeps
    // what it has.
    const no_signal::DaySeconds damaged =
        no_signal::parse("0;12\n1;x\n2;-5\n3;99999999999999\n5;40\r\n5;7000\n6;20");
    EXPECT_EQ(damaged[0], 12);
    EXPECT_EQ(damaged[1], 0);
    EXPECT_EQ(damaged[2], 0);
    EXPECT_EQ(damaged[3], 3600);
    EXPECT_EQ(damaged[4], 0) << "line 4 says hour 5";
    EXPECT_EQ(damaged[5], 3600);
    EXPECT_EQ(damaged[6], 20);
    EXPECT_EQ(damaged[7], 0);
}

}  // namespace
}  // namespace pk7
