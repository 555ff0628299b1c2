// pk7-events: its times, statistics and pictures over a small record made here, and the program
// run as an observer runs it.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "files/event_record.h"
#include "tests/support/test_drive.h"
#include "tests/tools/tool_process.h"
#include "tools/pk7_events_report.h"

namespace pk7::test {
namespace {

namespace fs = std::filesystem;
namespace ev = tools::events;
using tools::Rgb;

// Checks the report functions behind pk7-events directly, then the built program through its
// command line, against the same five made-up echoes. The echoes use round levels and durations so
// that each expected median, pixel and export row can be worked out by hand. The time, statistics,
// picture and export tests call the library code with these events in memory. The command-line
// fixture first stores them in a record file on a test drive, so its tests also cover opening the
// record, reading arguments and choosing exit codes. Changing a fixture value therefore shifts
// expectations in several tests at once.
EchoEvent fixtureEvent(const std::string& day, int hour, int minute, double seconds,
                       std::int64_t hourCount) {
    EchoEvent event;
    const int year = std::stoi(day.substr(0, 4));
    const int month = std::stoi(day.substr(5, 2));
    const int dayOfMonth = std::stoi(day.substr(8, 2));
    // Each event falls 7.250 s past its minute, which is why the expected times end in :07.250Z. A
    // limit such as --from 06:02 is thus never exactly equal to an event's time.
    event.timeMs = civilTimeMs(year, month, dayOfMonth, hour, minute, 7, 250);
    event.pointSeconds = 0.125;
    // The cast truncates, so the duration should be a multiple of 0.125 s: 3.0 gives 24 points and
    // 0.125 gives 1. These values are exact in binary, so the duration recomputed on the next line
    // equals the one asked for.
    event.durationPoints = static_cast<std::int32_t>(seconds / 0.125);
    event.durationSeconds = event.durationPoints * 0.125;
    // The peak is the reference 130 less the echo level 40. That level also lies beyond the
    // threshold at 130 - 70 = 60, so change these numbers and the snapshot levels together.
    event.peak = 90;
    event.direction = EchoDirection::High;
    event.referenceLevel = 130;
    event.highThreshold = 70;
    event.lowThreshold = 50;
    event.windowReads = 6255;
    event.scan = 40 + hourCount;
    event.firstPoint = 100;
    event.countDay = day;
    event.countHour = hour;
    event.hourCount = hourCount;
    event.complete = true;
    // 16 points at the reference, the echo down at 40, 16 points back at the reference.
    event.snapshotBefore = 16;
    // The trace holds 16 + durationPoints + 16 levels: 56 for the 3 s echo, which then occupies
    // indices 16 to 39. snapshotBefore must equal the length of this first run, because the
    // picture test uses it to find the echo.
    event.snapshot.assign(16, 130);
    event.snapshot.insert(event.snapshot.end(), static_cast<std::size_t>(event.durationPoints), 40);
    event.snapshot.insert(event.snapshot.end(), 16, 130);
    return event;
}

// Two days: three echoes at 06 h and one at 23 h of the first, one at 00 h of the second.
std::vector<EchoEvent> fixtureEvents() {
    // The order matters once the events are stored: the last one is expected under id 5 in the
    // export. The echoes at 23:59 and 00:00 lie on either side of midnight to test the split into
    // days.
    return {fixtureEvent("2004-01-31", 6, 1, 0.25, 1), fixtureEvent("2004-01-31", 6, 2, 0.5, 2),
            fixtureEvent("2004-01-31", 6, 30, 3.0, 3), fixtureEvent("2004-01-31", 23, 59, 1.5, 1),
            fixtureEvent("2004-02-01", 0, 0, 0.125, 1)};
}

TEST(EventsTool, TimesOfTheCommandLine) {
    const std::int64_t day = civilTimeMs(2004, 2, 29, 0, 0, 0, 0);
    struct Case {
        const char* text;
        bool dayEnd;
        std::optional<std::int64_t> ms;
    };
    // A bare date means its midnight or, with dayEnd, the midnight that ends the day, 86,400,000
    // ms later. A text with a time ignores dayEnd, as the 06:30:15 row shows. The refused rows
    // include 29 February of a common year, month 13, hour 24, an hour without minutes and fields
    // without leading zeros.
    const Case cases[] = {
        {"2004-02-29", false, day},
        {"2004-02-29", true, day + 86'400'000},
        {"2004-02-29T06:30", false, day + (6 * 60 + 30) * 60'000},
        {"2004-02-29 06:30:15", true, day + ((6 * 60 + 30) * 60 + 15) * 1000},
        {"2004-02-29T06:30:15.250Z", false, day + ((6 * 60 + 30) * 60 + 15) * 1000 + 250},
        {"2003-02-29", false, std::nullopt},
        {"2004-13-01", false, std::nullopt},
        {"2004-02-29T24:00", false, std::nullopt},
        {"2004-02-29T06", false, std::nullopt},
        {"2004-2-9", false, std::nullopt},
        {"yesterday", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ev::parseTime(c.text, c.dayEnd), c.ms) << c.text;
}

TEST(EventsTool, DaysGetTheirCountMedianLongShareAndHours) {
    ev::StatsCollector collector;
    for (const EchoEvent& event : fixtureEvents()) collector.add(event);
    const std::vector<ev::DayStats> days = collector.days();
    // An assertion rather than an expectation, because the lines below index both days.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day, "2004-01-31");
    EXPECT_EQ(days[0].echoes, 4);
    // With an even number of echoes the median is the mean of the two middle durations, here 1.0
    // s.
    EXPECT_DOUBLE_EQ(days[0].medianSeconds, (0.5 + 1.5) / 2);  // of 0.25 0.5 1.5 3
    // Two of the four echoes, 1.5 s and 3 s, last longer than a second.
    EXPECT_DOUBLE_EQ(days[0].shareOverOneSecond, 0.5);
    EXPECT_EQ(days[0].hourly[6], 3);
    EXPECT_EQ(days[0].hourly[23], 1);
    EXPECT_EQ(days[1].echoes, 1);
    EXPECT_DOUBLE_EQ(days[1].medianSeconds, 0.125);
    EXPECT_EQ(ev::statsText(days),
              "day         echoes  median s  over 1 s  echoes per hour 00-23\n"
              "2004-01-31       4     1.000    50.0 %  0 0 0 0 0 0 3 0 0 0 0 0 0 0 0 0 0 0 0 0 "
              "0 0 0 1\n"
              "2004-02-01       1     0.125     0.0 %  1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
              "0 0 0 0\n");
}

TEST(EventsTool, DurationBinsAreTenthsOfADecade) {
    struct Case {
        double seconds;
        int bin;
    };
    // The expected bins follow floor(10 * log10(seconds) + 15), held within 0 to 34. So 1.25 s
    // gives 15.97 and stays in bin 15, and 99 s gives 34.96, bin 34. Zero, which has no logarithm,
    // and 0.01 s go to the first bin, and 1000 s goes to the last.
    const Case cases[] = {{0, 0},     {0.01, 0}, {0.0317, 0}, {0.1, 5},  {1, 15},
                          {1.25, 15}, {10, 25},  {99, 34},    {1000, 34}};
    for (const Case& c : cases) EXPECT_EQ(ev::durationBin(c.seconds), c.bin) << c.seconds;
}

// The centre of hour h among n lies at (2h + 1) / 2n of the plot's width, so hour 24 of 48 is at
// 49/96. Multiplying before the integer division keeps the precision that dividing first would
// lose.
int columnOfHour(int hour, int hours) {
    // The middle of the hour's bar.
    return ev::PLOT_LEFT + ((ev::PLOT_RIGHT - ev::PLOT_LEFT) * (2 * hour + 1)) / (2 * hours);
}

TEST(EventsTool, ThePlotShowsEachHoursBarAndTheDurations) {
    const tools::RgbImage image = ev::plotPicture(fixtureEvents(), "2004-01-31", "2004-02-01");
    ASSERT_EQ(image.width(), ev::PLOT_WIDTH);
    ASSERT_EQ(image.height(), ev::PLOT_HEIGHT);
    const int hours = 48;
    // Searches one column downwards, so the first bar pixel met is the bar's top. An hour without
    // a bar returns HOURS_BOTTOM, the same as a height of zero.
    const auto barTop = [&](int hour) {
        const int x = columnOfHour(hour, hours);
        for (int y = ev::HOURS_TOP; y < ev::HOURS_BOTTOM; ++y)
            if (image.at(x, y) == ev::HOUR_BAR_RGB) return y;
        return ev::HOURS_BOTTOM;
    };
    const int full = ev::HOURS_BOTTOM - ev::HOURS_TOP;
    EXPECT_EQ(barTop(6), ev::HOURS_TOP);                 // the largest hour fills the height
    EXPECT_EQ(barTop(23), ev::HOURS_BOTTOM - full / 3);  // one of three
    EXPECT_EQ(barTop(24), ev::HOURS_BOTTOM - full / 3);  // the second day's first hour
    EXPECT_EQ(barTop(12), ev::HOURS_BOTTOM);             // none

    const int width = ev::PLOT_RIGHT - ev::PLOT_LEFT;
    // Counts the bar's pixels in the middle column of a bin instead of looking for its top, since
    // the test needs only to tell a bar from none.
    const auto binHeight = [&](int bin) {
        const int x = ev::PLOT_LEFT + width * (2 * bin + 1) / (2 * ev::DURATION_BINS);
        int pixels = 0;
        for (int y = ev::DURATIONS_TOP; y < ev::DURATIONS_BOTTOM; ++y)
            pixels += image.at(x, y) == ev::DURATION_BAR_RGB;
        return pixels;
    };
    EXPECT_GT(binHeight(ev::durationBin(0.25)), 0);
    EXPECT_GT(binHeight(ev::durationBin(3.0)), 0);
    // No echo lasts about 30 s, so bin 29 has to stay empty.
    EXPECT_EQ(binHeight(ev::durationBin(30.0)), 0);
}

TEST(EventsTool, TheSnapshotShowsTheTraceTheLinesAndTheEchoShaded) {
    const EchoEvent event = fixtureEvent("2004-01-31", 6, 30, 3.0, 3);  // 24 points at 40
    const tools::RgbImage image = ev::snapshotPicture(event);
    const int points = static_cast<int>(event.snapshot.size());
    // Dividing by points - 1 puts the first point on SHOW_LEFT and the last on SHOW_RIGHT.
    const auto column = [&](int point) {
        return ev::SHOW_LEFT + (ev::SHOW_RIGHT - ev::SHOW_LEFT) * point / (points - 1);
    };
    const int beforeEcho = column(4);
    // Point 26, well inside the echo's 16 to 39, so rounding to a pixel cannot move the sample off
    // the echo.
    const int inEcho = column(event.snapshotBefore + 10);
    EXPECT_EQ(image.at(beforeEcho, ev::levelRow(130)), ev::TRACE_RGB);  // the trace on the line
    EXPECT_EQ(image.at(inEcho, ev::levelRow(40)), ev::TRACE_RGB);
    // The reference line is visible here because the trace has dropped to 40; before the echo the
    // trace covers it, as checked above.
    EXPECT_EQ(image.at(inEcho, ev::levelRow(130)), ev::REFERENCE_RGB);
    EXPECT_EQ(image.at(beforeEcho, ev::levelRow(60)), ev::THRESHOLD_RGB);   // 130 - 70
    EXPECT_EQ(image.at(beforeEcho, ev::levelRow(180)), ev::THRESHOLD_RGB);  // 130 + 50
    // Level 200 is clear of the trace and of the three lines, so only the background shows: shaded
    // inside the echo, white outside.
    EXPECT_EQ(image.at(inEcho, ev::levelRow(200)), ev::ECHO_SHADE_RGB);
    EXPECT_EQ(image.at(beforeEcho, ev::levelRow(200)), tools::WHITE_RGB);
}

TEST(EventsTool, ExportRowsHoldEveryFieldButTheLevels) {
    EchoEvent event = fixtureEvent("2004-01-31", 6, 2, 0.5, 2);
    // The fixture leaves the id unset, so the test gives one to recognise in both formats.
    event.id = 7;
    EXPECT_EQ(eventCsvHeader(),
              "id,time,duration_points,duration_s,peak,direction,reference,high_threshold,"
              "low_threshold,window_reads,point_s,scan,first_point,count_day,count_hour,"
              "hour_count,complete\r\n");
    EXPECT_EQ(eventCsvRow(event),
              "7,2004-01-31T06:02:07.250Z,4,0.5,90,high,130,70,50,6255,0.125,42,100,2004-01-31,"
              "6,2,1\r\n");
    EXPECT_EQ(eventJson(event),
              "{\"id\":7,\"time\":\"2004-01-31T06:02:07.250Z\",\"duration_points\":4,"
              "\"duration_s\":0.5,\"peak\":90,\"direction\":\"high\",\"reference\":130,"
              "\"high_threshold\":70,\"low_threshold\":50,\"window_reads\":6255,\"point_s\":0.125,"
              "\"scan\":42,\"first_point\":100,\"count_day\":\"2004-01-31\",\"count_hour\":6,"
              "\"hour_count\":2,\"complete\":1}");
    // An empty list still gives a complete JSON array, on two lines.
    EXPECT_EQ(eventsJson(std::vector<EchoEvent>{}), "[\n]\n");
}

class EventsCommandLine : public ::testing::Test {
  protected:
    TestDrive drive;
    // Built from drive, so drive must stay declared before it: members are initialised in the
    // order of their declaration.
    const std::map<std::string, std::string> environment = {{"HOME", drive.root().string()},
                                                            {"PATH", "/usr/bin:/bin"}};

    // The record is a local handle, gone when this function returns, so the program under test
    // opens the file afresh.
    void SetUp() override {
        fs::create_directories(drive.host("pelkorv7/datas/EVENTS"));
        std::string error;
        auto record = EventRecord::open(drive.host("pelkorv7/datas/EVENTS/EVENTS.DB"), error);
        ASSERT_TRUE(record) << error;
        std::vector<EchoEvent> events = fixtureEvents();
        ASSERT_TRUE(record->store(events, error)) << error;
    }
    // Puts --drive-c before the caller's arguments, so the command under test finds the record
    // that SetUp made.
    ToolRun tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--drive-c", drive.root().string()});
        return runTool(PK7_EVENTS_PROGRAM, args, drive.root(), environment);
    }
    // Counts line ends, so a last line without one would not be counted.
    static int lines(const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
};

TEST_F(EventsCommandLine, ListExportAndStatsSelectTheEvents) {
    struct Case {
        std::vector<std::string> args;
        int lines;  // of standard output, header included
        std::string holds;
    };
    // The counts include the header: all five events give 6 lines. A --to with a bare date takes
    // in that whole day, so the 23:59 echo is kept and the count is 5. For JSON the two bracket
    // lines take the header's place, so one event gives 3.
    const Case cases[] = {
        {{"list"}, 6, "2004-01-31T23:59:07.250Z"},
        {{"list", "--from", "2004-02-01"}, 2, "2004-02-01T00:00:07.250Z"},
        {{"list", "--to", "2004-01-31"}, 5, "2004-01-31T06:01:07.250Z"},
        {{"list", "--from", "2004-01-31T06:02", "--to", "2004-01-31T23:00"}, 3, "3.000"},
        {{"list", "--min-duration", "1"}, 3, "1.500"},
        {{"export", "--format", "csv"}, 6, "5,2004-02-01T00:00:07.250Z,1,0.125"},
        {{"export", "--format", "json", "--min-duration", "2"}, 3, "\"duration_s\":3,"},
        {{"stats"}, 3, "2004-01-31       4     1.000    50.0 %"},
    };
    for (const Case& c : cases) {
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[0] << run.err;
        EXPECT_EQ(lines(run.out), c.lines) << run.out;
        EXPECT_NE(run.out.find(c.holds), std::string::npos) << run.out;
    }
    const ToolRun toFile = tool({"export", "--format", "csv", "--out", "rows.csv"});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(lines(drive.read("rows.csv")), 6);
}

TEST_F(EventsCommandLine, PlotAndShowWritePictures) {
    EXPECT_EQ(tool({"plot", "--out", "plot.png"}).exitCode, 0);
    EXPECT_EQ(tool({"show", "3", "--out", "show.png"}).exitCode, 0);
    for (const char* name : {"plot.png", "show.png"}) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        const std::string bytes = drive.read(name);
        // Reads just the PNG header, which is enough for the width. As the pixels are never read,
        // png_image_free has to release the reader's state.
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) << name;
        EXPECT_EQ(image.width, std::string(name) == "plot.png" ? ev::PLOT_WIDTH : ev::SHOW_WIDTH);
        png_image_free(&image);
    }
}

TEST_F(EventsCommandLine, UsageAndBadInputGetTheirExitCodes) {
    const ToolRun help = tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("usage: pk7-events", 0), 0u);
    const ToolRun version = runTool(PK7_EVENTS_PROGRAM, {"--version"}, drive.root(), environment);
    EXPECT_EQ(version.out, "pk7-events 7.1\n");

    fs::create_directories(drive.host("other/pelkorv7/datas/EVENTS"));
    // A file of the right name that holds no database, for the last case below.
    drive.write("other/pelkorv7/datas/EVENTS/EVENTS.DB", std::string(4096, 'x'));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    };
    // Exit code 2 goes with a command line that cannot be accepted, and 1 with a well-formed one
    // whose event or record cannot be had.
    const Case cases[] = {
        {{}, 2, "which command"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"list", "--from", "today"}, 2, "--from: \"today\""},
        {{"list", "--from", "2004-02-01", "--to", "2004-01-30"}, 2, "--to is before --from"},
        {{"list", "--format", "csv"}, 2, "list takes no --format"},
        {{"export"}, 2, "--format csv or --format json"},
        {{"plot"}, 2, "plot needs --out"},
        {{"show", "--out", "x.png"}, 2, "show takes one event id"},
        {{"show", "three", "--out", "x.png"}, 2, "not an event id"},
        {{"show", "99", "--out", "x.png"}, 1, "no event 99"},
        {{"--db", "missing.db", "list"}, 1, "no event record"},
        {{"--db", "other/pelkorv7/datas/EVENTS/EVENTS.DB", "stats"}, 1, "EVENTS.DB: "},
    };
    for (const Case& c : cases) {
        // The --db cases name their own record, so they run without the --drive-c that tool()
        // adds. The size test comes first because the first case has no arguments to index.
        const ToolRun run = c.args.size() > 1 && c.args[0] == "--db"
                                ? runTool(PK7_EVENTS_PROGRAM, c.args, drive.root(), environment)
                                : tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // None of the failing show commands may leave a picture behind.
    EXPECT_FALSE(drive.exists("x.png"));
}

}  // namespace
}  // namespace pk7::test
