// The count rule on the virtual PC: a stored hour or slot count is never lowered, lost or
// wrapped, whatever the clock does (steps back, restarts at an earlier time) and whatever the
// program does (a port restart, an I/O failure, scans longer than a minute, a count that no
// longer fits 16 bits).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/program.h"
#include "platform/port_factory.h"
#include "tests/support/station.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;

constexpr long long UNKNOWN = -1;

// Line `index` of a count file: its count, UNKNOWN for "?", -2 for no such line or other text.
long long countOf(const std::string& file, int index) {
    const auto lines = splitCrlf(file);
    if (index >= static_cast<int>(lines.size())) return -2;
    const std::string& line = lines[static_cast<std::size_t>(index)];
    const std::string value = line.substr(line.find(';') + 1);
    if (value == "?") return UNKNOWN;
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return -2;
    return std::stoll(value);
}

// "DDMMYYYY hHH" and "DDMMYYYY sNNN" -> the stored count of every hour and slot of the days.
using Counts = std::map<std::string, long long>;

Counts storedCounts(const TestDrive& drive, std::initializer_list<const char*> days) {
    Counts counts;
    for (const char* day : days) {
        const std::string sta = "pelkorv7/datas/sta/" + std::string(day) + ".sta";
        const std::string sht = "pelkorv7/datas/sht/" + std::string(day) + ".sht";
        if (!drive.exists(sta)) continue;
        const std::string hours = drive.read(sta);
        const std::string slots = drive.read(sht);
        for (int h = 0; h < 24; ++h)
            counts[std::string(day) + " h" + std::to_string(h)] = countOf(hours, h);
        for (int s = 0; s < 144; ++s)
            counts[std::string(day) + " s" + std::to_string(s)] = countOf(slots, s);
    }
    return counts;
}

// Every hour or slot that held a count in `before` and holds a smaller one (or none) in `after`.
std::string lowered(const Counts& before, const Counts& after) {
    std::string out;
    for (const auto& [key, was] : before) {
        if (was < 0) continue;
        const auto now = after.find(key);
        const long long is = now == after.end() ? -2 : now->second;
        if (is < was)
            out += key + ": " + std::to_string(was) + " then " + std::to_string(is) + "\n";
    }
    return out;
}

double secondsBetween(const CivilDateTime& from, const CivilDateTime& to) {
    return static_cast<double>(toVirtualTime(to) - toVirtualTime(from)) / 1e6;
}

// When the virtual clock first reaches `at`, calls `atStep` and sets the clock to `to`, as an
// operator or a time service setting the clock would.
void stepClockAt(Station& station, const CivilDateTime& at, const CivilDateTime& to,
                 std::function<void()> atStep) {
    VirtualClock& clock = station.pc->clock;
    auto previous = clock.onAdvance;
    clock.onAdvance = [&clock, previous, at = toVirtualTime(at), to = toVirtualTime(to),
                       atStep = std::move(atStep), done = false](VirtualTimeUs now) mutable {
        if (!done && now >= at) {
            done = true;
            atStep();
            clock.setNow(to);
        }
        previous(clock.now());
    };
}

struct ClockStep {
    const char* name;
    CivilDateTime start;
    CivilDateTime stepAt;
    CivilDateTime stepTo;
    CivilDateTime quitAt;  // Alt+X, reached after the step
    std::vector<const char*> days;
    std::string marker;
    const char* continuedDay;  // the stored count the step back lands in, which must grow
    int continuedHour;
    int continuedSlot;
    const char* report;  // the report of continuedDay's month
    const char* golden;  // folder of tests/data/program with the files of the run
};

class ClockGoesBack : public ::testing::TestWithParam<ClockStep> {};

// The counts stored when the clock is set back are where counting goes on: none goes down, and
// the hour and slot the clock lands in keep growing from what they held.
TEST_P(ClockGoesBack, NoStoredCountGoesDownAndTheHourAndSlotGoOnFromTheirCounts) {
    const ClockStep& c = GetParam();
    Station station(busyStation(c.start, c.marker));
    Counts atStep;
    stepClockAt(station, c.stepAt, c.stepTo, [&] {
        for (const char* day : c.days) {
            const Counts one = storedCounts(station.drive, {day});
            atStep.insert(one.begin(), one.end());
        }
    });
    station.keysAt(secondsBetween(c.start, c.quitAt), ALT_X);

    EXPECT_EQ(station.run(), 0);
    Counts atEnd;
    for (const char* day : c.days) {
        const Counts one = storedCounts(station.drive, {day});
        atEnd.insert(one.begin(), one.end());
    }
    EXPECT_EQ(lowered(atStep, atEnd), "");
    const std::string day = c.continuedDay;
    const std::string hour = day + " h" + std::to_string(c.continuedHour);
    const std::string slot = day + " s" + std::to_string(c.continuedSlot);
    ASSERT_GT(atStep.at(hour), 0) << hour;
    EXPECT_GT(atEnd.at(hour), atStep.at(hour)) << hour;
    ASSERT_GE(atStep.at(slot), 0) << slot;
    EXPECT_GT(atEnd.at(slot), atStep.at(slot)) << slot;
    // The month's report was rebuilt from the day file after the hour went on from its count.
    const auto rows = splitCrlf(station.file("pelkorv7/datas/rmob/" + std::string(c.report)));
    const std::size_t dayRow = static_cast<std::size_t>(std::stoi(day.substr(0, 2)));
    ASSERT_GT(rows.size(), dayRow);
    const std::string cell =
        rows[dayRow].substr(4 + 5 * static_cast<std::size_t>(c.continuedHour), 4);
    EXPECT_EQ(std::stoll(cell), atEnd.at(hour)) << rows[dayRow];

    std::vector<std::string> files;
    for (const char* d : c.days) {
        files.push_back("pelkorv7/datas/sta/" + std::string(d) + ".sta");
        files.push_back("pelkorv7/datas/sht/" + std::string(d) + ".sht");
    }
    files.push_back("pelkorv7/datas/rmob/" + std::string(c.report));
    const fs::path golden = fs::path(PK7_TEST_DATA) / "program" / c.golden;
    for (const std::string& file : files)
        EXPECT_EQ(compareWithExpected(station, golden, {file}), "") << file;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, ClockGoesBack, ::testing::Values(
    //        name               start                    step at                   step to                   Alt+X
    ClockStep{"WithinTheHour",   {2004, 1, 5, 14, 0, 0},  {2004, 1, 5, 14, 45, 30}, {2004, 1, 5, 14, 5, 30},  {2004, 1, 5, 14, 55, 0},
              {"05012004"}, "05012004\r\n", "05012004", 14, 85, "RMOB0104.txt", "clock_back_within_hour"},
    ClockStep{"AcrossTheHour",   {2004, 1, 5, 14, 0, 0},  {2004, 1, 5, 15, 0, 40},  {2004, 1, 5, 14, 0, 40},  {2004, 1, 5, 15, 20, 0},
              {"05012004"}, "05012004\r\n", "05012004", 14, 84, "RMOB0104.txt", "clock_back_across_hour"},
    ClockStep{"AcrossMidnight",  {2004, 1, 5, 23, 40, 0}, {2004, 1, 6, 0, 10, 30},  {2004, 1, 5, 23, 50, 30}, {2004, 1, 6, 0, 20, 0},
              {"05012004", "06012004"}, "05012004\r\n", "05012004", 23, 143, "RMOB0104.txt", "clock_back_midnight"},
    ClockStep{"AcrossAMonthEnd", {2004, 1, 31, 23, 40, 0}, {2004, 2, 1, 0, 10, 30}, {2004, 1, 31, 23, 50, 30}, {2004, 2, 1, 0, 20, 0},
              {"31012004", "01022004"}, "31012004\r\n", "31012004", 23, 143, "RMOB0104.txt", "clock_back_month_end"}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

struct ForwardStep {
    const char* name;
    CivilDateTime stepTo;  // from 5 January 2004 14:25:30, the same hour of another date
    const char* newDay;
    const char* skippedDay;  // a day between the two, which gets no files
    const char* newReport;
    const char* golden;  // folder of tests/data/program with the files of the run
};

class ClockGoesForward : public ::testing::TestWithParam<ForwardStep> {};

// The clock stepped forward by whole days within the hour (a board whose time the network sets
// after the start): from the first scan end after the step the counts go to the new day's files,
// and the old day's keep what they held, only the running hour and slot closed in them.
TEST_P(ClockGoesForward, TheCountsGoToTheNewDaysFilesAndTheOldDayKeepsItsOwn) {
    const ForwardStep& c = GetParam();
    const CivilDateTime start{2004, 1, 5, 14, 0, 0};
    StationSetup setup = busyStation(start, "05012004\r\n");
    setup.hoursLimit = 400 * 24;  // the step itself passes the usual limit
    Station station(setup);
    Counts atStep;
    stepClockAt(station, {2004, 1, 5, 14, 25, 30}, c.stepTo,
                [&] { atStep = storedCounts(station.drive, {"05012004"}); });
    CivilDateTime quitAt = c.stepTo;
    quitAt.minute = 45;
    quitAt.second = 0;
    station.keysAt(secondsBetween(start, quitAt), ALT_X);
    EXPECT_EQ(station.run(), 0);

    const Counts oldDay = storedCounts(station.drive, {"05012004"});
    EXPECT_EQ(lowered(atStep, oldDay), "");
    ASSERT_GT(atStep.at("05012004 h14"), 0);
    for (const auto& [key, was] : atStep) {
        // The scan running at the step ends under the old names: its echoes are the old day's.
        if (key == "05012004 h14" || key == "05012004 s86") continue;
        EXPECT_EQ(oldDay.at(key), was) << key;
    }
    EXPECT_GT(oldDay.at("05012004 s86"), 0);

    const std::string day = c.newDay;
    EXPECT_EQ(station.file("pelkorv7/sauve"), day + "\r\n");
    EXPECT_FALSE(station.drive.exists("pelkorv7/datas/sta/" + std::string(c.skippedDay) + ".sta"));
    const Counts newDay = storedCounts(station.drive, {c.newDay});
    ASSERT_EQ(newDay.count(day + " h14"), 1u) << "the new day's files";
    EXPECT_GT(newDay.at(day + " h14"), 0);
    EXPECT_GT(newDay.at(day + " s86"), 0);
    EXPECT_GT(newDay.at(day + " s87"), 0);
    EXPECT_EQ(newDay.at(day + " h13"), UNKNOWN);
    EXPECT_EQ(newDay.at(day + " s85"), UNKNOWN);
    // Each month's report follows its day file, the old month's with the hour closed at the step.
    const auto cellOf = [&](const char* report, const std::string& dayKey) -> long long {
        const auto rows = splitCrlf(station.file("pelkorv7/datas/rmob/" + std::string(report)));
        const std::size_t row = static_cast<std::size_t>(std::stoi(dayKey.substr(0, 2)));
        if (rows.size() <= row) return -2;
        return std::stoll(rows[row].substr(4 + 5 * 14, 4));
    };
    EXPECT_EQ(cellOf("RMOB0104.txt", "05012004"), oldDay.at("05012004 h14"));
    EXPECT_EQ(cellOf(c.newReport, day), newDay.at(day + " h14"));

    const fs::path golden = fs::path(PK7_TEST_DATA) / "program" / c.golden;
    std::vector<std::string> files = {
        "pelkorv7/datas/sta/05012004.sta", "pelkorv7/datas/sht/05012004.sht",
        "pelkorv7/datas/sta/" + day + ".sta", "pelkorv7/datas/sht/" + day + ".sht",
        "pelkorv7/datas/rmob/RMOB0104.txt"};
    if (std::string(c.newReport) != "RMOB0104.txt")
        files.push_back("pelkorv7/datas/rmob/" + std::string(c.newReport));
    for (const std::string& file : files)
        EXPECT_EQ(compareWithExpected(station, golden, {file}), "") << file;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, ClockGoesForward, ::testing::Values(
    ForwardStep{"TwoDays", {2004, 1, 7, 14, 25, 30}, "07012004", "06012004", "RMOB0104.txt", "clock_forward_two_days"},
    ForwardStep{"AYear",   {2005, 1, 5, 14, 25, 30}, "05012005", "06012004", "RMOB0105.txt", "clock_forward_a_year"}),
    [](const auto& param) { return std::string(param.param.name); });
// clang-format on

TEST(CountRule, ARestartAtAnEarlierTimeGoesOnFromTheStoredCounts) {
    Station station(busyStation({2004, 1, 5, 14, 0, 0}, "05012004\r\n"));
    station.keysAt(40 * 60, ALT_X);
    ASSERT_EQ(station.run(), 0);
    const Counts first = storedCounts(station.drive, {"05012004"});
    ASSERT_GT(first.at("05012004 h14"), 0);
    ASSERT_GT(first.at("05012004 s84"), 0);

    // 13:50 to 14:20: hour 14 and its first two slots are entered again.
    EXPECT_EQ(
        runAgain(station.drive, {2004, 1, 5, 13, 50, 0}, 30 * 60, "sim:seed=4,read=200,echoes=600"),
        0);
    const Counts second = storedCounts(station.drive, {"05012004"});
    EXPECT_EQ(lowered(first, second), "");
    EXPECT_GT(second.at("05012004 h13"), UNKNOWN);
    EXPECT_GT(second.at("05012004 h14"), first.at("05012004 h14"));
    EXPECT_GT(second.at("05012004 s84"), first.at("05012004 s84"));
}

// Com (Alt+C) at 14:30 with hourly saves: the counts since 14:00 and since the slot began are
// written before the port is asked again, where they used to stay "?".
TEST(CountRule, AComRestartWritesTheHourAndTheSlotFirst) {
    Station station(busyStation({2004, 1, 5, 14, 0, 0}, "05012004\r\n", 60));
    station.keysAt(34 * 60, ALT_C);
    station.keysAt(34 * 60 + 1, ESC);  // the port dialog: quit
    EXPECT_EQ(station.run(), 0);
    EXPECT_GT(countOf(station.staFile("05012004"), 14), 0);
    EXPECT_GT(countOf(station.shtFile("05012004"), 87), 0);
}

// Reset (Alt+R) at 14:34 with hourly saves: the backup holds the hour's count up to the reset,
// then the hour and the running slot start again from 0.
TEST(CountRule, TheResetBacksUpTheCountsUpToTheReset) {
    Station station(busyStation({2004, 1, 5, 14, 0, 0}, "05012004\r\n", 60));
    station.keysAt(34 * 60, ALT_R);
    station.keysAt(34 * 60 + 1, ESC);  // the language screen: quit
    EXPECT_EQ(station.run(), 0);
    EXPECT_GT(countOf(station.file("pelkorv7/datas/sta/05012004.$$$"), 14), 0);
    EXPECT_EQ(countOf(station.staFile("05012004"), 14), 0);
    EXPECT_EQ(countOf(station.shtFile("05012004"), 87), 0);
    EXPECT_GT(countOf(station.shtFile("05012004"), 86), 0);
}

// An I/O failure at 14:50 (the RAW folder gone, then recording switched on) still stores the
// hour's and the slot's counts before the program stops with the report.
TEST(CountRule, AnIoFailureStillWritesTheHourAndTheSlot) {
    Station station(busyStation({2004, 1, 5, 14, 0, 0}, "05012004\r\n", 60));
    fs::remove_all(station.drive.host("pelkorv7/datas/raw"));
    station.keysAt(52 * 60, ALT_W);
    try {
        station.run();
        ADD_FAILURE() << "the run ended without the failure";
    } catch (const IoFailure& failure) {
        EXPECT_NE(failure.dosPath().find("RAW"), std::string::npos) << failure.what();
    }
    EXPECT_GT(countOf(station.staFile("05012004"), 14), 0);
    EXPECT_GT(countOf(station.shtFile("05012004"), 89), 0);
}

// Scans of about 2 min: some boundary minutes see no scan end. A slot whose boundary was missed
// goes on counting until the next boundary seen (and stays "?"), but no count is dropped: the
// slots that hold counts add up to their hour, the last one of the ending hour included.
TEST(CountRule, ScansLongerThanAMinuteStoreEverySlotOfTheEndingHour) {
    // From this start every scan ends in an odd minute: no boundary minute is ever seen.
    StationSetup setup = busyStation({2004, 1, 5, 13, 57, 10}, "05012004\r\n");
    setup.settings = settingsFile("COM1", 23500, 120, 120 / 256.0, 10, "GB");
    setup.com1 = "sim:seed=3,tone=250,echoes=600";
    Station station(setup);
    station.keysAt(secondsBetween(setup.start, {2004, 1, 5, 17, 7, 0}),
                   ALT_X);  // three hour changes
    EXPECT_EQ(station.run(), 0);
    const std::string hours = station.staFile("05012004");
    const std::string slots = station.shtFile("05012004");
    for (int h = 14; h <= 16; ++h) {
        long long sum = 0;
        for (int s = 6 * h; s < 6 * h + 6; ++s) {
            const long long slot = countOf(slots, s);
            EXPECT_GE(slot, UNKNOWN) << "slot " << s;
            if (slot > 0) sum += slot;
        }
        EXPECT_GT(countOf(hours, h), 0) << "hour " << h;
        EXPECT_EQ(sum, countOf(hours, h)) << "hour " << h;
    }
}

// Thresholds 0/0 without dead time: every sampling window of about 2 ms is an echo, so the
// hour passes 32767 within 70 s. The files hold the plain count, the report's cell the whole
// figure (its row made wider rather than the figure cut), and a restart goes on from it.
TEST(CountRule, AnHourOfMoreThan32767EchoesIsStoredWhole) {
    StationSetup setup;
    setup.start = {2004, 1, 5, 14, 0, 0};
    setup.settings = crlfLines(
        {"COM1", "   101", "0", "0", "NO FILE", "1", " 3.9062500000E-03", "0", "GB", "15"});
    setup.marker = "05012004\r\n";
    Station station(setup);
    station.keysAt(80, ALT_X);
    EXPECT_EQ(station.run(), 0);
    const long long hour = countOf(station.staFile("05012004"), 14);
    EXPECT_GT(hour, 32767);
    EXPECT_EQ(countOf(station.shtFile("05012004"), 84), hour);
    const std::string row = splitCrlf(station.file("pelkorv7/datas/rmob/RMOB0104.txt"))[5];
    EXPECT_EQ(row.substr(4 + 14 * 5, 6), std::to_string(hour) + "|");

    EXPECT_EQ(runAgain(station.drive, {2004, 1, 5, 14, 2, 0}, 10, "sim:seed=1"), 0);
    EXPECT_GT(countOf(station.staFile("05012004"), 14), hour);
}

}  // namespace
}  // namespace pk7::test
