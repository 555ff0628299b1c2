// The tools' readers of the station's files: every cut of a good file and every malformed line
// gives an error naming the file and the line, never a crash and never wrong counts.
#include "tools/readers.h"

#include <sys/stat.h>

#include <filesystem>

#include "tests/tools/tools_fixture.h"

namespace pk7::test {
namespace {

using tools::ToolError;

// The error `read` throws for `content`, or nothing when it reads it.
template <typename Reader>
std::optional<ToolError> errorOf(const TestDrive& drive, const std::string& name,
                                 const std::string& content, Reader read) {
    // Each call overwrites the file of the case before it, so one name can serve a whole table of
    // cases. The reader's result is dropped, because the callers here ask only whether it threw
    // and what the error says.
    drive.write(name, content);
    try {
        read(drive.host(name));
    } catch (const ToolError& error) {
        // The error is copied out, so the caller can look at its file and line after the handler
        // has ended. An exception of another type is not caught here and fails the test that
        // called.
        return error;
    }
    return std::nullopt;
}

std::string stationReport() {
    // The station's own layout: 31 rows whatever the month, cells centred, the 15-line block.
    std::string text =
        "feb| 00h| 01h| 02h| 03h| 04h| 05h| 06h| 07h| 08h| 09h| 10h| 11h| 12h| 13h| 14h| 15h| "
        "16h| 17h| 18h| 19h| 20h| 21h| 22h| 23h|\r\n";
    for (int day = 1; day <= 31; ++day) {
        text += " " + twoDigitText(day) + "|";
        // A single count in the table, 12 on day 2 at 05 h, shows whether the reader finds the
        // right row and column; the other cells are question marks.
        for (int h = 0; h < 24; ++h) text += day == 2 && h == 5 ? " 12 |" : "??? |";
        text += "\r\n";
    }
    // The coordinate literals are split after \xf8 because a hex escape takes in all the hex
    // digits that follow it. Written in one piece, the digits of 5012 would become part of the
    // escape.
    for (const char* line :
         {"[OBSERVER]Ann Observer", "[COUNTRY]France", "[CITY]Lyon",
          "[LONGITUDE]004\xf8"
          "5012",
          "[LONGITUDE +/-]-",
          "[LATITUDE Deg]45\xf8"
          "4536",
          "[LATITUDE +/-]+", "[FREQUENCY]143", "[ANTENNA]Yagi", "[AZIMUT ANTENNA]45",
          "[ELEVATION ANTENNA]10", "[PRE-AMPLIFIER] ", "[RECEIVER]FT817",
          "[OBSERVING METHOD]Pelkor v 7.1 Software", "[REMARKS]Laptop"})
        text += std::string(line) + "\r\n";
    return text;
}

// Lines count from 1, as in the reported errors. The replacement is given without CR LF, since the
// line's own end is kept. The line asked for must exist and end with CR LF, because the searches
// are not checked.
std::string replaceLine(const std::string& text, int lineNumber, const std::string& replacement) {
    std::size_t start = 0;
    for (int i = 1; i < lineNumber; ++i) start = text.find("\r\n", start) + 2;
    const std::size_t end = text.find("\r\n", start);
    return text.substr(0, start) + replacement + text.substr(end);
}

// Every cut of each good file is refused with the file named, or read whole; nothing else.
TEST(Readers, EveryCutOfAGoodFileIsAnErrorOrTheWholeFile) {
    TestDrive drive(false);
    // Ties a good file's text to the reader under test. The function type hides the different
    // result types of the four readers, so that one loop can cut them all.
    struct Case {
        std::string content;
        std::function<void(const std::filesystem::path&)> read;
        bool fewerLinesAreValid;  // an index cut after a whole line lists fewer scans
    };
    // The index sample jumps from scan 1 to scan 3, so a gap in the scan numbers has to be
    // accepted as good input.
    const Case cases[] = {
        {observerText(), [](const auto& p) { tools::readObserverFile(p); }, false},
        {dayFileText([](int h) { return h * 11; }), [](const auto& p) { tools::readHourlyFile(p); },
         false},
        {stationReport(), [](const auto& p) { tools::readMonthFromReport(p, 2004, 2); }, false},
        {"0;       0;     510\r\n1;     255;     255\r\n3;     510;     510\r\n",
         [](const auto& p) { tools::readIndexFile(p); }, true},
    };
    for (const Case& c : cases) {
        // Length 0 is the empty file, valid for an index and an error for the other three. The
        // full length is left out of the loop and checked after it.
        for (std::size_t length = 0; length < c.content.size(); ++length) {
            const std::string cut = c.content.substr(0, length);
            const auto error = errorOf(drive, "f", cut, c.read);
            // A line ended by CR alone is whole: only the final LF may be missing.
            const bool lineEnded = length == 0 || cut.back() == '\n' || cut.back() == '\r';
            // For the fixed layouts the one valid cut is length = size - 1, which lacks just the
            // final LF. An index may stop after any whole line, so there the end of the cut
            // decides.
            const bool valid = c.fewerLinesAreValid ? lineEnded : length + 1 == c.content.size();
            EXPECT_EQ(!error, valid) << length << ": " << cut;
            if (error) {
                EXPECT_EQ(error->file(), drive.host("f").string());
                // Zero is accepted as a line number here; the tests of malformed lines below check
                // the exact numbers.
                EXPECT_GE(error->line(), 0);
            }
        }
        // The uncut text must be read without error. Without this check a reader that refused
        // nearly everything could look right in the loop above.
        EXPECT_FALSE(errorOf(drive, "f", c.content, c.read)) << c.content.substr(0, 20);
    }
}

TEST(Readers, MalformedDayFilesNameTheLine) {
    TestDrive drive(false);
    // Hour 3 has no count and the other hours hold their own number, so hour h stands on line h +
    // 1 and a shifted read would show up in the values.
    const std::string good =
        dayFileText([](int h) { return h == 3 ? std::nullopt : std::optional<int>(h); });
    const auto read = [](const auto& p) { tools::readHourlyFile(p); };
    const std::pair<std::string, int> cases[] = {
        {replaceLine(good, 6, "5;abc"), 6},
        {replaceLine(good, 6, "5;-3"), 6},
        {replaceLine(good, 6, "6;4"), 6},
        {replaceLine(good, 6, " 5;4"), 6},
        {replaceLine(good, 6, "5;"), 6},
        {replaceLine(good, 6, "5;4 "), 6},
        {replaceLine(good, 6, "5"), 6},
        {good + "24;1\r\n", 25},
        {replaceLine(good, 24, "23;99999999999"), 24},
    };
    for (const auto& [content, line] : cases) {
        const auto error = errorOf(drive, "05012004.sta", content, read);
        // This has to be an ASSERT, because the next line dereferences the error.
        ASSERT_TRUE(error) << content;
        EXPECT_EQ(error->line(), line) << error->report();
    }
    drive.write("ok.sta", good + "\r\n");  // a blank line after the 24 hours is harmless
    const auto read24 = tools::readHourlyFile(drive.host("ok.sta"));
    // The hour without a count must come back as no value and not as zero, and the last hour must
    // keep its place.
    EXPECT_FALSE(read24[3]);
    EXPECT_EQ(read24[23], 23);
}

TEST(Readers, MalformedObserverFilesNameTheLine) {
    TestDrive drive(false);
    const std::string good = observerText();
    const auto read = [](const auto& p) { tools::readObserverFile(p); };
    const std::pair<std::string, int> cases[] = {
        {replaceLine(good, 9, "[LONGITUDE]"), 9},
        {replaceLine(good, 1, "[FIRSTNAME]"), 1},
        {good.substr(0, good.rfind("[REMARKS]")), 38},
        {good + "extra\r\n", 41},
    };
    for (const auto& [content, line] : cases) {
        const auto error = errorOf(drive, "OBSERVER.CFG", content, read);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->line(), line) << error->report();
    }
    drive.write("OBSERVER.CFG", good);
    const ObserverInfo o = tools::readObserverFile(drive.host("OBSERVER.CFG"));
    EXPECT_EQ(o.firstName, "Ann");
    // The lone space is a value in its own right, so the reader must not trim it away.
    EXPECT_EQ(o.preamplifier, " ");
    EXPECT_EQ(o.remarks, "Laptop");
}

TEST(Readers, MalformedReportsNameTheLine) {
    TestDrive drive(false);
    const std::string good = stationReport();
    const auto read = [](const auto& p) { tools::readMonthFromReport(p, 2004, 2); };
    // Day 5's row with 23 of its 24 cells. The cases below add the last cell in various wrong
    // forms, and substr(4) drops the " 05|" label so that the same cells can go under another day.
    std::string cells23 = " 05|";
    for (int h = 0; h < 23; ++h) cells23 += "??? |";
    const std::pair<std::string, int> cases[] = {
        {replaceLine(good, 1, "jan" + good.substr(3, good.find("\r\n") - 3)), 1},
        {replaceLine(good, 6, cells23), 6},
        {replaceLine(good, 6, cells23 + "??? |??? |"), 6},
        {replaceLine(good, 6, cells23 + "12a |"), 6},
        {replaceLine(good, 6, cells23 + "??? "), 6},
        {replaceLine(good, 6, " 06|" + cells23.substr(4) + "??? |"), 6},
        {replaceLine(good, 31, " 30|" + cells23.substr(4) + " 1  |"), 31},  // 30 February
        {replaceLine(good, 40, "[FREQ]143"), 40},
        {good.substr(0, good.rfind("[REMARKS]")), 46},
    };
    for (const auto& [content, line] : cases) {
        const auto error = errorOf(drive, "RMOB0204.txt", content, read);
        ASSERT_TRUE(error) << content.substr(0, 200);
        EXPECT_EQ(error->line(), line) << error->report();
    }
    drive.write("RMOB0204.txt", good);
    const auto month = tools::readMonthFromReport(drive.host("RMOB0204.txt"), 2004, 2);
    ASSERT_EQ(month.days.size(), 29u);
    // Days are indexed from zero, so this is day 2 at 05 h, the one count in the report; its
    // neighbour at 04 h must stay without a value.
    EXPECT_EQ(month.days[1][5], 12);
    EXPECT_FALSE(month.days[1][4]);
    // A leap February's report read as the February of a common year refuses nothing here, but
    // gives its 28 days only.
    EXPECT_EQ(tools::readMonthFromReport(drive.host("RMOB0204.txt"), 2003, 2).days.size(), 28u);
}

TEST(Readers, MalformedIndexFilesNameTheLine) {
    TestDrive drive(false);
    const auto read = [](const auto& p) { tools::readIndexFile(p); };
    const std::string first = "0;       0;     510\r\n";
    const std::pair<std::string, int> cases[] = {
        {first + "12;     765\r\n", 2},
        {first + "x;     255;     255\r\n", 2},
        {first + "1;    -255;     255\r\n", 2},
        {first + "1;0;0;0\r\n", 2},
        {first + "1;     255;     255", 2},
        {first + "1;     2 5;     255\r\n", 2},
        {first + "\r\n", 2},
        {first + "1;     255;99999999999999999999999\r\n", 2},
    };
    for (const auto& [content, line] : cases) {
        const auto error = errorOf(drive, "05010414.NDX", content, read);
        ASSERT_TRUE(error) << content;
        EXPECT_EQ(error->line(), line) << error->report();
    }
    // An empty index is a valid list of no scans, whereas an empty day file is an error.
    drive.write("empty.NDX", "");
    EXPECT_TRUE(tools::readIndexFile(drive.host("empty.NDX")).empty());
    // The fields need no padding, the numbering may start above zero, and values far beyond 16
    // bits must come through whole.
    drive.write("wide.NDX", "3;100000000;100000255\r\n");
    const auto wide = tools::readIndexFile(drive.host("wide.NDX"));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].scanStart, 100000000u);
    EXPECT_EQ(wide[0].total, 100000255u);
}

TEST(Readers, SettingsScanTimeAndCaseBlindNames) {
    TestDrive drive(false);
    // The scan time is read from the sixth line, here 33.
    drive.write("PK7.CFG",
                crlfLines({"COM1", "  6600", "70", "70", "RAW", "33", " 1.2890625000E-01"}));
    EXPECT_EQ(tools::readSettingsScanTime(drive.host("PK7.CFG")), 33);
    // A scan time of 0 gives no value instead of an error, unlike the single-line file and the
    // text "3x" below.
    drive.write("PK7.CFG", crlfLines({"COM1", "  6600", "70", "70", "RAW", "0"}));
    EXPECT_FALSE(tools::readSettingsScanTime(drive.host("PK7.CFG")));
    drive.write("PK7.CFG", crlfLines({"*"}));
    EXPECT_THROW(tools::readSettingsScanTime(drive.host("PK7.CFG")), ToolError);
    drive.write("PK7.CFG", crlfLines({"COM1", "  6600", "70", "70", "RAW", "3x"}));
    const auto error = errorOf(drive, "PK7.CFG", crlfLines({"COM1", "1", "70", "70", "RAW", "3x"}),
                               [](const auto& p) { tools::readSettingsScanTime(p); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line(), 6);

    // The file is stored under an upper-case name and looked up in lower case. The path found must
    // carry the name as it is on the disk.
    drive.write("STA/05012004.STA", "x");
    const auto found = tools::findCaseBlind(drive.host("STA"), "05012004.sta");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "05012004.STA");
    EXPECT_FALSE(tools::findCaseBlind(drive.host("STA"), "06012004.sta"));
    // A folder that does not exist gives no match here, while reading a whole file from it throws.
    EXPECT_FALSE(tools::findCaseBlind(drive.host("nowhere"), "06012004.sta"));
    EXPECT_THROW(tools::readWholeFile(drive.host("nowhere/x")), ToolError);
    EXPECT_THROW(tools::readWholeFile(drive.host("STA")), ToolError);
}

TEST(Readers, MonthFromDayFilesKeepsDaysWithoutAFileEmpty) {
    TestDrive drive;
    writeDayFiles(drive, TOOLS_STA, february2004());
    const auto month = tools::readMonthFromHourlyFiles(drive.host(TOOLS_STA), 2004, 2);
    ASSERT_EQ(month.days.size(), 29u);
    // Day 7 has no file in this fixture, so its 24 hours must be without a value. Day 10 at 12 h
    // below holds a real zero, which must stay distinct from that.
    for (const auto& count : month.days[6]) EXPECT_FALSE(count);
    EXPECT_EQ(month.days[14][6], 12345);
    EXPECT_EQ(month.days[9][12], 0);
    // A bad day file stops the month with its name and line.
    drive.write(std::string(TOOLS_STA) + "12022004.sta", "0;1\r\n1;x\r\n");
    try {
        tools::readMonthFromHourlyFiles(drive.host(TOOLS_STA), 2004, 2);
        FAIL() << "no error";
    } catch (const ToolError& error) {
        // The error holds a full path, so the test looks for the day file's name inside it.
        EXPECT_NE(error.file().find("12022004.sta"), std::string::npos);
        EXPECT_EQ(error.line(), 2);
    }
    // A missing folder is an error, although a missing day file inside an existing folder just
    // leaves that day empty.
    EXPECT_THROW(tools::readMonthFromHourlyFiles(drive.host("nowhere"), 2004, 2), ToolError);

    // The name holds the month first and then two digits of the year: 0204 is February 2004 and
    // 1299 is December 1999. Month 13, a missing digit, another extension or a letter among the
    // digits gives no month.
    const std::pair<const char*, std::optional<tools::ReportMonth>> names[] = {
        {"RMOB0204.txt", tools::ReportMonth{2004, 2}},
        {"rmob1299.TXT", tools::ReportMonth{1999, 12}},
        {"RMOB1304.txt", std::nullopt},
        {"RMOB020.txt", std::nullopt},
        {"RMOB0204.dat", std::nullopt},
        {"RMOBx204.txt", std::nullopt}};
    for (const auto& [name, expected] : names) {
        const auto named = tools::reportMonthOfName(name);
        ASSERT_EQ(named.has_value(), expected.has_value()) << name;
        if (named) {
            EXPECT_EQ(named->year, expected->year);
            EXPECT_EQ(named->month, expected->month);
        }
    }
}

// What does not belong where a station file should be stops the tool with a reason at once: a
// FIFO would never end, /dev/zero never stops, a file past its format's size is no such file.
TEST(Readers, OnlyBoundedRegularFilesAreRead) {
    TestDrive drive;
    const std::filesystem::path fifo = drive.host("pelkorv7/datas/sta/05012004.sta");
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a reader
    // that opened it before checking its type would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::filesystem::path zero = drive.host("pelkorv7/datas/sta/06012004.sta");
    // The device is reached through a link with an ordinary station file name, so the check must
    // judge the link's target.
    std::filesystem::create_symlink("/dev/zero", zero);
    // One byte over the limit is the smallest file that must be refused for its size.
    drive.write("pelkorv7/datas/sta/07012004.sta",
                std::string(tools::MAX_TEXT_READ_BYTES + 1, '7'));
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {drive.host("pelkorv7/datas/sta/07012004.sta"), "larger than"},
    };
    for (const auto& [path, said] : cases) {
        try {
            tools::readHourlyFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const ToolError& error) {
            EXPECT_NE(error.report().find(said), std::string::npos) << error.report();
        }
    }
    drive.write("pelkorv7/datas/raw/05010414.RAW", std::string(100, '\x80'));
    // The limit is inclusive: 100 bytes pass with a limit of 100. With 99 the reader throws and
    // does not return a shortened text.
    EXPECT_EQ(tools::readWholeFile(drive.host("pelkorv7/datas/raw/05010414.RAW"), 100).size(),
              100u);
    EXPECT_THROW(tools::readWholeFile(drive.host("pelkorv7/datas/raw/05010414.RAW"), 99),
                 ToolError);
}

}  // namespace
}  // namespace pk7::test
