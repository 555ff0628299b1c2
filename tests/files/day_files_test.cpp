// The date-based names, the centred date label and the day rollover by the marker file.
#include "files/day_files.h"

#include <optional>

#include "core/day_steps.h"
#include "files/raw_recording.h"
#include "tests/files/files_fixture.h"
#include "ui/day_view.h"

namespace pk7::test {
namespace {

// One clock reading with the names expected from it. The day key is day, month and four-digit
// year; the short key cuts the year to two digits, and the raw name adds the hour to that. The raw
// name is held without its extension because the recording and its index share it. The slot is
// hour * 6 + minute / 10, so 07:15 gives 42 + 1 = 43.
struct NamesCase {
    CivilDateTime when;
    const char* dayKey;
    const char* reportMonthText;
    const char* reportYearText;
    const char* reportFileName;
    const char* shortDayKey;
    const char* rawFileName;
    int hour;
    int slot;
    std::string_view englishLabel;
    std::string_view frenchLabel;
};

// The dates cover a year's end, the two-digit year 00, a leap day and the last second before a
// slot ends. The accented letters are single bytes written as hex escapes. The literal for
// December is split after \x82 because the following "ce" are hex digits too and would be drawn
// into the escape; "vrier" and "t" need no split.
const NamesCase NAMES_CASES[] = {
    {{2004, 3, 9, 7, 15, 0},
     "09032004",
     "03",
     "2004",
     "RMOB0304.txt",
     "090304",
     "09030407",
     7,
     43,
     "Tuesday march 09 2004",
     "Mardi 09 Mars 2004"},
    {{1999, 12, 31, 23, 55, 0},
     "31121999",
     "12",
     "1999",
     "RMOB1299.txt",
     "311299",
     "31129923",
     23,
     143,
     "Friday december 31 1999",
     "Vendredi 31 D\x82"
     "cembre 1999"},
    {{2000, 1, 1, 0, 9, 59},
     "01012000",
     "01",
     "2000",
     "RMOB0100.txt",
     "010100",
     "01010000",
     0,
     0,
     "Saturday junuary 01 2000",
     "Samedi 01 Janvier 2000"},
    {{2004, 2, 29, 14, 59, 0},
     "29022004",
     "02",
     "2004",
     "RMOB0204.txt",
     "290204",
     "29020414",
     14,
     89,
     "Sunday february 29 2004",
     "Dimanche 29 F\x82vrier 2004"},
    {{2004, 8, 15, 10, 20, 0},
     "15082004",
     "08",
     "2004",
     "RMOB0804.txt",
     "150804",
     "15080410",
     10,
     62,
     "Sunday august 15 2004",
     "Dimanche 15 Ao\x96t 2004"},
};

// FilesTest is already a test fixture, so only the parameter interface is added. Deriving from
// TestWithParam as well would bring in the Test base class twice.
class DayNames : public FilesTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(DayNames, FollowTheClock) {
    const NamesCase& c = GetParam();
    for (const char* language : {"GB", "FR"}) {
        startAt(c.when);
        app.language = language;
        // The marker already names the day of the clock, so the names are checked without a change
        // of day in between.
        drive.write(MARKER, std::string(c.dayKey) + "\r\n");
        prepareDayFiles(pc(), app);
        const DayFiles& n = app.dayFiles;
        EXPECT_EQ(n.dayKey, c.dayKey);
        EXPECT_EQ(n.hourlyFileName, std::string(c.dayKey) + ".sta");
        EXPECT_EQ(n.tenMinuteFileName, std::string(c.dayKey) + ".sht");
        EXPECT_EQ(n.reportMonthText, c.reportMonthText);
        EXPECT_EQ(n.reportYearText, c.reportYearText);
        EXPECT_EQ(n.reportFileName, c.reportFileName);
        EXPECT_EQ(n.shortDayKey, c.shortDayKey);
        EXPECT_EQ(n.rawFileName, std::string(c.rawFileName) + ".RAW");
        EXPECT_EQ(n.indexFileName, std::string(c.rawFileName) + ".NDX");
        EXPECT_EQ(app.currentHour, c.hour);
        EXPECT_EQ(app.tenMinuteSlot, c.slot);
        EXPECT_EQ(n.dateLabel, std::string(language) == "FR" ? c.frenchLabel : c.englishLabel);
    }
}

INSTANTIATE_TEST_SUITE_P(Dates, DayNames, ::testing::ValuesIn(NAMES_CASES));

// The hour the counts belong to is an hour of one date: the same hour of another day, month or
// year is another hour.
TEST(HourInForce, IsTheHourOfTheDayTheNamesWereBuiltFor) {
    DayFiles names;
    // The fourth number of a date is the weekday, with Tuesday as 2. The names are built for 9
    // March 2004, and the cases below are measured against that day and hour 7.
    computeDayNames(names, {2004, 3, 9, 2}, "GB");
    // Most cases change one part at a time: the hour, the day, the month or the year. The 19th is
    // there because its last digit matches the 9th, and the 10th at hour 6 because a later day may
    // have an earlier hour.
    const struct {
        CalendarDate date;
        int hour;
        bool inForce;
    } cases[] = {
        {{2004, 3, 9, 2}, 7, true},   {{2004, 3, 9, 2}, 8, false},  {{2004, 3, 11, 4}, 7, false},
        {{2004, 4, 9, 5}, 7, false},  {{2005, 3, 9, 3}, 7, false},  {{2004, 3, 8, 1}, 7, false},
        {{2004, 3, 19, 5}, 7, false}, {{2004, 3, 10, 3}, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dayKeyOf(c.date) + " hour " + std::to_string(c.hour));
        EXPECT_EQ(isHourInForce(names, 7, c.date, c.hour), c.inForce);
    }
}

// The strip under the histogram as drawDateLabel must leave it: grey, `label` at x.
Graphics expectedStrip(std::string_view label, int x) {
    Graphics g;
    g.setDrawColor(LIGHT_GREY);
    // The grey ground is built from vertical lines, x 35 to 608 inclusive, and must be drawn
    // before the text, which it would otherwise cover.
    for (int px = 35; px <= 608; ++px) g.drawLine(px, 370, px, 385);
    g.setDrawColor(BLACK);
    g.drawText(x, 375, label);
    return g;
}

int stripDifferences(const Graphics& actual, const Graphics& expected) {
    int differences = 0;
    // Rows 370 to 384 are compared over the full screen width, so a stray pixel left or right of
    // the grey strip counts as a difference too. Row 385, the end point given to the lines, is
    // left out.
    for (int y = 370; y <= 384; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y)) ++differences;
    return differences;
}

TEST_F(FilesTest, TheDateLabelIsCentredOnX320) {
    struct Case {
        const char* language;
        CivilDateTime when;
        int length;
        int x;
    };
    // Lengths 21 and 22 both start at 232: 320 - 4 * 22 for the odd one, rounded up to the next
    // even length, and the same for the even one. Length 18 gives 320 - 72 = 248.
    const Case cases[] = {
        // odd length n at 320 - 4 (n + 1), even length at 320 - 4 n
        {"GB", {2004, 3, 9, 7, 15, 0}, 21, 232},  // Tuesday march 09 2004
        {"FR", {2004, 3, 9, 7, 15, 0}, 18, 248},  // Mardi 09 Mars 2004
        {"GB", {2004, 5, 7, 7, 15, 0}, 18, 248},  // Friday may 07 2004
        {"FR", {2004, 1, 5, 7, 15, 0}, 21, 232},  // Lundi 05 Janvier 2004
        {"GB", {2004, 1, 5, 7, 15, 0}, 22, 232},  // Monday junuary 05 2004
    };
    for (const Case& c : cases) {
        startAt(c.when);
        app.language = c.language;
        screen().clearScreen();
        // Only the names are computed, not the whole day prepared, so that nothing but the label
        // is drawn on the cleared screen.
        computeDayNames(app.dayFiles, pc().getDate(), app.language);
        drawDateLabel(screen(), app.dayFiles);
        // The start position depends on the length, so a label of another length ends the test
        // here before its pixels are compared.
        ASSERT_EQ(static_cast<int>(app.dayFiles.dateLabel.size()), c.length)
            << app.dayFiles.dateLabel;
        EXPECT_EQ(stripDifferences(screen(), expectedStrip(app.dayFiles.dateLabel, c.x)), 0)
            << app.dayFiles.dateLabel;
        // A label one pixel off would not match.
        EXPECT_GT(stripDifferences(screen(), expectedStrip(app.dayFiles.dateLabel, c.x + 1)), 0);
    }
}

// An absent value means that the file does not exist, while an empty string means a file with
// nothing in it. The two are different starting points for the marker.
struct RolloverCase {
    const char* what;
    std::optional<std::string> marker;  // none: no marker file
    std::optional<std::string> storedHourly;
    std::optional<std::string> storedTenMinute;
    std::string expectedHourly;
    std::string expectedTenMinute;
};

// These two constants must stay above ROLLOVER_CASES, which copies them. Objects at namespace
// scope in one source file are initialised from top to bottom, so below the table they would be
// copied before they exist.
const std::string TODAY_HOURLY = countLines(24, {{5, "3"}, {6, "17"}});
const std::string TODAY_SLOTS = countLines(144, {{40, "2"}});

// Whether a file is created depends on its absence, not on the marker: existing counts survive an
// old marker, and lost files are made again under today's marker. The two files are judged
// separately, as the last case shows.
const RolloverCase ROLLOVER_CASES[] = {
    {"yesterday's marker: today's files are created empty", "08032004\r\n", std::nullopt,
     std::nullopt, countLines(24), countLines(144)},
    {"today's marker: the files keep their counts", "09032004\r\n", TODAY_HOURLY, TODAY_SLOTS,
     TODAY_HOURLY, TODAY_SLOTS},
    {"empty marker counts as another day", "", std::nullopt, std::nullopt, countLines(24),
     countLines(144)},
    {"missing marker is made", std::nullopt, std::nullopt, std::nullopt, countLines(24),
     countLines(144)},
    {"another day's marker never wipes today's counts", "01012004\r\n", TODAY_HOURLY, TODAY_SLOTS,
     TODAY_HOURLY, TODAY_SLOTS},
    {"today's marker with the files lost makes them again", "09032004\r\n", std::nullopt,
     std::nullopt, countLines(24), countLines(144)},
    {"only the missing file is made", "08032004\r\n", TODAY_HOURLY, std::nullopt, TODAY_HOURLY,
     countLines(144)},
};

class DayRollover : public FilesTest, public ::testing::WithParamInterface<RolloverCase> {};

TEST_P(DayRollover, ByTheMarker) {
    const RolloverCase& c = GetParam();
    if (c.marker) drive.write(MARKER, *c.marker);
    if (c.storedHourly) drive.write(std::string(STA) + "09032004.sta", *c.storedHourly);
    if (c.storedTenMinute) drive.write(std::string(SHT) + "09032004.sht", *c.storedTenMinute);
    // The test sets no clock itself. It relies on the fixture starting on 9 March 2004, the day in
    // the file names used here.
    prepareDayFiles(pc(), app);
    EXPECT_EQ(drive.read(std::string(STA) + "09032004.sta"), c.expectedHourly);
    EXPECT_EQ(drive.read(std::string(SHT) + "09032004.sht"), c.expectedTenMinute);
    EXPECT_EQ(drive.read(MARKER), "09032004\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DayRollover, ::testing::ValuesIn(ROLLOVER_CASES),
                         [](const auto& testCase) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ from one another. "missing marker is
                             // made" becomes "missingmarkerismade", so two descriptions that
                             // differ merely in blanks or punctuation would clash.
                             std::string name;
                             // The cast inside the loop is needed because isalnum is undefined for
                             // negative values, which a plain char may hold.
                             for (char ch : std::string(testCase.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

TEST_F(FilesTest, AMissingFolderEndsWithTheIoError) {
    drive.write(MARKER, "08032004\r\n");
    // Only the ten-minute folder is removed, so the failure comes from that file. The marker may
    // therefore be written only after the ten-minute file has been made.
    std::filesystem::remove_all(drive.host("pelkorv7/datas/sht"));
    try {
        prepareDayFiles(pc(), app);
        FAIL() << "no error";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), 3);
    }
    // The marker still names the old day, so the next start tries the new day again.
    EXPECT_EQ(drive.read(MARKER), "08032004\r\n");
}

TEST_F(FilesTest, TheCountersPanelIsRedrawnOnlyInTheFirstHourOfADay) {
    for (const auto& [when, redrawn] : {std::pair{CivilDateTime{2004, 3, 9, 0, 5, 0}, true},
                                        std::pair{CivilDateTime{2004, 3, 9, 7, 15, 0}, false}}) {
        startAt(when);
        // Today's marker is used for both times, so it is the hour, 0 against 7, and not a change
        // of day that decides about the panel.
        drive.write(MARKER, "09032004\r\n");
        screen().clearScreen();
        screen().setDrawColor(WHITE);
        // The tick marks are black on a screen just cleared to black. Painting their columns white
        // first makes it visible whether they were drawn.
        for (int y = 400; y <= 460; ++y) screen().drawLine(30, y, 32, y);
        prepareDayFiles(pc(), app);
        // Work area between the trace window and the panel; inside the panel.
        EXPECT_EQ(screen().pixel(300, 105), redrawn ? CYAN : BLACK);
        EXPECT_EQ(screen().pixel(330, 112), redrawn ? LIGHT_GREY : BLACK);
        EXPECT_EQ(screen().pixel(319, 200), redrawn ? WHITE : BLACK);
        // Always: the trace window frame and the histogram's tick marks.
        EXPECT_EQ(screen().pixel(28, 200), WHITE);
        EXPECT_EQ(screen().pixel(287, 200), WHITE);
        for (int y = 405; y <= 455; y += 10) {
            EXPECT_EQ(screen().pixel(30, y), BLACK);
            EXPECT_EQ(screen().pixel(32, y), BLACK);
        }
    }
}

TEST_F(FilesTest, TheHoursRecordingFilesFollowTheClock) {
    drive.write(MARKER, "09032004\r\n");
    // The flag has to be set before the day is prepared, because that call opens the hour's
    // recording files.
    app.recordRaw = true;
    prepareDayFiles(pc(), app);
    ASSERT_TRUE(app.rawFileOpen);
    writeRawSample(app, 42);

    setClock({2004, 3, 9, 8, 0, 3});
    // Preparing again in a new hour ends the old recording and opens the next. The sample 42 is
    // the single byte 0x2a, and reading it back shows that it reached the file of hour 7 and not
    // that of hour 8.
    prepareDayFiles(pc(), app);
    EXPECT_TRUE(app.rawFileOpen);
    EXPECT_EQ(app.dayFiles.rawFileName, "09030408.RAW");
    EXPECT_EQ(drive.read(std::string(RAW) + "09030407.RAW"), "\x2a");
    EXPECT_EQ(drive.read(std::string(RAW) + "09030408.RAW"), "");
    EXPECT_EQ(drive.read(std::string(NDX) + "09030408.NDX"), "");

    // With recording switched off, the next change of hour closes the open file and makes none for
    // hour 9.
    app.recordRaw = false;
    setClock({2004, 3, 9, 9, 0, 3});
    prepareDayFiles(pc(), app);
    EXPECT_FALSE(app.rawFileOpen);
    EXPECT_FALSE(drive.exists(std::string(RAW) + "09030409.RAW"));
}

}  // namespace
}  // namespace pk7::test
