// The settings file PK7.CFG on a temporary drive C: what each kind of content reads as, the
// ten lines written byte for byte, and the number lines that end the program.
#include "files/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/virtual/virtual_pc.h"
#include "tests/support/test_drive.h"

namespace pk7::test {
namespace {

constexpr const char* CFG = "pelkorv7/PK7.CFG";

// The members are declared in a needed order: pc is built on drive.root(), so drive must come
// first, and it is then destroyed last. GoogleTest makes a new fixture for each test, so no
// settings file or field carries over from one test to the next. It is a struct because the free
// function loadError calls load from outside the class.
struct SettingsFixture : ::testing::Test {
    TestDrive drive;
    VirtualPc pc{drive.root(), {2004, 3, 9, 7, 15, 0}};
    AppState app;

    // The language is set before the load because some contents leave it alone: a port line of one
    // blank keeps "FR". An IoFailure from the load passes through to the caller, which loadError
    // relies on.
    void load(std::string_view content, std::string_view languageBefore) {
        drive.write(CFG, content);
        app.language = std::string(languageBefore);
        loadSettings(*pc.machine.drive, LoadedSettings::of(app));
    }
};

// The rows of READ_CASES fill this aggregate by position, so a field added or moved here must be
// added or moved in each row too.
struct ReadCase {
    const char* what;
    std::string content;
    const char* languageBefore;
    // Expected fields.
    std::string port;
    // A stored count of 60000 is kept, while 999999 is expected to read as 0.
    double samplingCount;
    // Values from 0 to 120 are kept, both ends included. Outside them the reader puts 70, so "-1"
    // and "121" both give 70.
    int high, low;
    bool recordRaw;
    int scanTime;
    double pointPeriod;
    int delayPoints;
    // Not a line of the file but worked out by the load: 100 in the rows where both the point
    // period and the delay are nonzero, 0 where either is 0.
    int scanTimeKnown;
    std::string language;
    int saveInterval;
    // Only an eleventh line reading exactly "ON" sets it, and saving never writes that line.
    bool beepOn;
};

// The recording word is the first argument but the fifth line of the file, after the two
// thresholds. The period is 30 / 256 = 0.1171875, which a double holds exactly. An eleventh line
// is added only when one is given.
std::string fullFile(std::string_view recording, std::string_view high, std::string_view low,
                     std::string_view eleventh = {}) {
    std::string text = crlfLines(
        {"COM2", "  5129", high, low, recording, "30", " 1.1718750000E-01", "10", "GB", "15"});
    if (!eleventh.empty()) text += std::string(eleventh) + "\r\n";
    return text;
}

// The rows start from "}", the text an unset language is saved as, except the first, which starts
// from "FR" to show that the language survives. So "GB" or "FR" in the other rows can only have
// come from the file.
const ReadCase READ_CASES[] = {
    {"blank port line alone keeps the language", " \r\n", "FR", " ", 0, 0, 0, false, 0, 0, 0, 0,
     "FR", 0, false},
    {"star alone reads the language as empty", "*\r\n", "}", "*", 0, 0, 0, false, 0, 0, 0, 0, "", 0,
     false},
    {"empty file", "", "}", "", 0, 0, 0, false, 0, 0, 0, 0, "", 0, false},
    {"RAW and thresholds at the limits", fullFile("RAW", "0", "120"), "}", "COM2", 5129, 0, 120,
     true, 30, 0.1171875, 10, 100, "GB", 15, false},
    {"raw in lower case", fullFile("raw", "70", "70"), "}", "COM2", 5129, 70, 70, true, 30,
     0.1171875, 10, 100, "GB", 15, false},
    {"Raw mixed case is off", fullFile("Raw", "70", "70"), "}", "COM2", 5129, 70, 70, false, 30,
     0.1171875, 10, 100, "GB", 15, false},
    {"NO FILE is off, thresholds out of range become 70", fullFile("NO FILE", "-1", "121"), "}",
     "COM2", 5129, 70, 70, false, 30, 0.1171875, 10, 100, "GB", 15, false},
    {"hand-added ON turns the beep on", fullFile("NO FILE", "70", "70", "ON"), "}", "COM2", 5129,
     70, 70, false, 30, 0.1171875, 10, 100, "GB", 15, true},
    {"on in lower case leaves it off", fullFile("NO FILE", "70", "70", "on"), "}", "COM2", 5129, 70,
     70, false, 30, 0.1171875, 10, 100, "GB", 15, false},
    {"no delay: the scan time counts as unknown",
     crlfLines(
         {"COM1", "   128", "70", "70", "NO FILE", "30", " 1.1718750000E-01", "0", "FR", "0"}),
     "}", "COM1", 128, 70, 70, false, 30, 0.1171875, 0, 0, "FR", 0, false},
    {"a window far past any calibration reads as not calibrated",
     crlfLines(
         {"COM1", "999999", "70", "70", "NO FILE", "30", " 1.1718750000E-01", "10", "FR", "0"}),
     "}", "COM1", 0, 70, 70, false, 30, 0.1171875, 10, 100, "FR", 0, false},
    {"the calibration's own limit stays",
     crlfLines(
         {"COM1", " 60000", "70", "70", "NO FILE", "30", " 0.0000000000E+00", "10", "FR", "0"}),
     "}", "COM1", 60000, 70, 70, false, 30, 0, 10, 0, "FR", 0, false},
    {"LF line ends of a hand edit", "COM3\n6600\n20\n30\nRAW\n33\n0.12890625\n10\nGB\n30\n", "}",
     "COM3", 6600, 20, 30, true, 33, 0.12890625, 10, 100, "GB", 30, false},
};

// SettingsFixture already derives from ::testing::Test. WithParamInterface adds only the
// parameter, where TestWithParam would bring in a second Test base.
class SettingsRead : public SettingsFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsRead, GivesTheFields) {
    const ReadCase& c = GetParam();
    load(c.content, c.languageBefore);
    EXPECT_EQ(app.comPortName, c.port);
    EXPECT_DOUBLE_EQ(app.samplingCount, c.samplingCount);
    EXPECT_EQ(app.highThreshold, c.high);
    EXPECT_EQ(app.lowThreshold, c.low);
    EXPECT_EQ(app.recordRaw, c.recordRaw);
    EXPECT_EQ(app.scanTime, c.scanTime);
    EXPECT_DOUBLE_EQ(app.pointPeriod, c.pointPeriod);
    EXPECT_EQ(app.delayPoints, c.delayPoints);
    EXPECT_EQ(app.scanTimeKnown, c.scanTimeKnown);
    EXPECT_EQ(app.language, c.language);
    EXPECT_EQ(app.saveInterval, c.saveInterval);
    EXPECT_EQ(app.beepOn, c.beepOn);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRead, ::testing::ValuesIn(READ_CASES),
                         [](const auto& testCase) {
                             // GoogleTest takes no blanks or punctuation in a test name and needs
                             // each name to be unique. "raw in lower case" becomes
                             // "rawinlowercase", so two descriptions must differ in more than
                             // their blanks and punctuation.
                             std::string name;
                             // The cast below matters because isalnum is undefined for a negative
                             // char.
                             for (char ch : std::string(testCase.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

TEST_F(SettingsFixture, SaveWritesTheTenLinesExactly) {
    app.comPortName = "COM1";
    // Rounding half to even would give 5128, so the expected 5129 tells the two rules apart.
    app.samplingCount = 5128.5;  // rounds half away from zero
    // The 0 to 120 range is applied on reading only, so -3 is saved as it stands.
    app.highThreshold = -3;
    app.lowThreshold = 70;
    app.recordRaw = true;
    app.scanTime = 30;
    app.pointPeriod = 0.1171875;
    app.delayPoints = 10;
    app.language = "FR";
    app.saveInterval = 15;
    app.beepOn = true;  // never written
    saveSettings(*pc.machine.drive, app);
    EXPECT_EQ(drive.read(CFG), crlfLines({"COM1", "  5129", "-3", "70", "RAW", "30",
                                          " 1.1718750000E-01", "10", "FR", "15"}));

    // Fields not set again here keep their values from the first save, so the second file still
    // has -3, 70, 30, 10 and 15.
    app.samplingCount = 60000;
    app.recordRaw = false;
    app.pointPeriod = 0;
    app.language = LANGUAGE_UNSET;
    app.comPortName = " ";
    saveSettings(*pc.machine.drive, app);
    EXPECT_EQ(drive.read(CFG), crlfLines({" ", " 60000", "-3", "70", "NO FILE", "30",
                                          " 0.0000000000E+00", "10", "}", "15"}));
}

// The values are chosen to survive the text form: 7 / 256 = 0.02734375 fits in ten decimals. The
// count does not, as 6600.4 is stored rounded and comes back as 6600.
TEST_F(SettingsFixture, WhatIsSavedReadsBackUnchanged) {
    app.comPortName = "COM4";
    app.samplingCount = 6600.4;
    app.highThreshold = 12;
    app.lowThreshold = 99;
    app.recordRaw = true;
    app.scanTime = 7;
    app.pointPeriod = 7 / 256.0;
    app.delayPoints = 255;
    app.language = "GB";
    app.saveInterval = 60;
    saveSettings(*pc.machine.drive, app);

    // A fresh state is loaded, so a match can only come from the file and not from values left in
    // app.
    AppState back;
    back.language = LANGUAGE_UNSET;
    loadSettings(*pc.machine.drive, LoadedSettings::of(back));
    EXPECT_EQ(back.comPortName, "COM4");
    EXPECT_DOUBLE_EQ(back.samplingCount, 6600);
    EXPECT_EQ(back.highThreshold, 12);
    EXPECT_EQ(back.lowThreshold, 99);
    EXPECT_TRUE(back.recordRaw);
    EXPECT_EQ(back.scanTime, 7);
    EXPECT_DOUBLE_EQ(back.pointPeriod, 0.02734375);
    EXPECT_EQ(back.delayPoints, 255);
    EXPECT_EQ(back.scanTimeKnown, 100);
    EXPECT_EQ(back.language, "GB");
    EXPECT_EQ(back.saveInterval, 60);
    EXPECT_FALSE(back.beepOn);

    // A window that needs more than six characters widens its field.
    app.samplingCount = 1234567;
    saveSettings(*pc.machine.drive, app);
    // The 15 characters are "COM4" and its line end (6), then the seven digits and theirs (9).
    EXPECT_EQ(drive.read(CFG).substr(0, 15), "COM4\r\n1234567\r\n");
}

// A store of what may just have been stored: a file already holding the ten lines is not
// rewritten; any other content (another value, the hand-added beep line, a longer or missing
// file) is replaced by them, as a plain save would.
TEST_F(SettingsFixture, AChangedSaveLeavesAFileThatHoldsItsLinesAndRewritesAnyOther) {
    app.comPortName = "COM1";
    app.samplingCount = 647;
    app.highThreshold = 33;
    app.lowThreshold = 33;
    app.scanTime = 33;
    app.pointPeriod = 33 / 256.0;
    app.delayPoints = 10;
    app.language = "GB";
    DriveC& driveC = *pc.machine.drive;
    saveSettings(driveC, app);
    const std::string saved = drive.read(CFG);

    // The write counter is compared because rewriting identical bytes would leave the content
    // check below satisfied.
    const std::uint64_t writesBefore = driveC.writesDone();
    saveChangedSettings(driveC, app);
    EXPECT_EQ(driveC.writesDone(), writesBefore);
    EXPECT_EQ(drive.read(CFG), saved);

    // The third row begins with the exact saved lines, so comparing only that many bytes would
    // wrongly take it as unchanged. An empty string is a file of no bytes, unlike nullopt.
    const struct {
        const char* what;
        std::optional<std::string> before;  // nothing: no file
    } others[] = {
        {"another dead time",
         "COM1\r\n   647\r\n33\r\n33\r\nNO FILE\r\n33\r\n"
         " 1.2890625000E-01\r\n9\r\nGB\r\n0\r\n"},
        {"the beep line added", saved + "ON\r\n"},
        {"the lines and more", saved + std::string(2000, 'x')},
        {"an empty file", std::string()},
        {"no file", std::nullopt},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        if (other.before) {
            drive.write(CFG, *other.before);
        } else {
            std::filesystem::remove(drive.host(CFG));
        }
        // Taken after the file is prepared, so only the save itself is counted.
        const std::uint64_t writes = driveC.writesDone();
        saveChangedSettings(driveC, app);
        EXPECT_EQ(driveC.writesDone(), writes + 1);
        EXPECT_EQ(drive.read(CFG), saved);
    }
}

// The 17 characters are a blank or minus, one digit, the point, ten decimals, "E", the exponent's
// sign and its two digits. In 9.999999999951 the twelfth digit is 5 and rounds up; in
// 1.000000000049 it is 4 and is dropped. Negative zero must print with a blank, not a minus.
TEST(ScientificText, SeventeenCharactersRoundedByTheTwelfthDigit) {
    const std::pair<double, const char*> cases[] = {
        {0.1171875, " 1.1718750000E-01"},
        {0, " 0.0000000000E+00"},
        {-0.0, " 0.0000000000E+00"},
        {-0.5, "-5.0000000000E-01"},
        {33 / 256.0, " 1.2890625000E-01"},
        {1 / 3.0, " 3.3333333333E-01"},
        {2 / 3.0, " 6.6666666667E-01"},
        {123456.789012345, " 1.2345678901E+05"},
        {9.999999999951, " 1.0000000000E+01"},  // the carry moves the exponent
        {1.000000000049, " 1.0000000000E+00"},
        {1e-5, " 1.0000000000E-05"},
        {255, " 2.5500000000E+02"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(scientificText(value), text) << value;
        EXPECT_EQ(scientificText(value).size(), 17u);
    }
}

// Each call replaces the whole file, so nothing of the earlier line remains. The existence check
// shows that emptying leaves a file of no bytes and does not delete it.
TEST_F(SettingsFixture, SingleLineAndEmptyContents) {
    writeSingleLineSettings(*pc.machine.drive, " ");
    EXPECT_EQ(drive.read(CFG), " \r\n");
    writeSingleLineSettings(*pc.machine.drive, "*");
    EXPECT_EQ(drive.read(CFG), "*\r\n");
    emptySettingsFile(*pc.machine.drive);
    EXPECT_TRUE(drive.exists(CFG));
    EXPECT_EQ(drive.read(CFG), "");
}

// The I/O error number the load ends with, if any.
std::optional<int> loadError(SettingsFixture& f, std::string_view content) {
    // Only IoFailure is turned into a code; another exception would still fail the test. The
    // fields read stay in the fixture's app, where the caller can check them.
    try {
        f.load(content, "}");
    } catch (const IoFailure& failure) {
        return failure.code();
    }
    return std::nullopt;
}

TEST_F(SettingsFixture, ANumberLineWithoutANumberEndsWithIoError106) {
    // Each content is good up to its last line, which holds the bad number: a letter O in "7O", a
    // fraction for an integer, a value too large for a double. Stopping early is no error in
    // itself, as a file of only a port and a count loads.
    const std::string badLines[] = {
        crlfLines({"COM1", "abc"}),
        crlfLines({"COM1", "   128", "7O"}),
        crlfLines({"COM1", "   128", "70", "12.5"}),
        crlfLines({"COM1", "   128", "70", "99999"}),  // beyond a 16-bit integer
        crlfLines({"COM1", "   128", "70", "70", "RAW", "30", "1.2.3"}),
        crlfLines({"COM1", "   128", "70", "70", "RAW", "30", "1E999"}),
        crlfLines({"COM1", "   128", "70", "70", "RAW", "30", "nan"}),
        crlfLines({"COM1", "   128", "70", "70", "RAW", "30", " 1.0E-01", "10", "FR", "Perm."}),
    };
    for (const auto& content : badLines) EXPECT_EQ(loadError(*this, content), 106) << content;

    // Numbers as the reader takes them: blanks and empty lines skipped, a sign, an exponent.
    EXPECT_EQ(loadError(*this, crlfLines({"COM1", "", "\t+128", "-5", "70", "RAW", "30",
                                          "1.5e-1 trailing", "10", "FR", "0"})),
              std::nullopt);
    // The empty line and the tab before "+128" were skipped without shifting the later lines.
    EXPECT_DOUBLE_EQ(app.samplingCount, 128);
    EXPECT_EQ(app.highThreshold, 70);  // -5 is out of range
    EXPECT_EQ(app.lowThreshold, 70);
    // Text after a blank is ignored, so "1.5e-1 trailing" reads as 0.15, whereas "1.2.3" is
    // refused.
    EXPECT_DOUBLE_EQ(app.pointPeriod, 0.15);
}

TEST_F(SettingsFixture, AMissingFileEndsWithIoError2) {
    EXPECT_FALSE(drive.exists(CFG));
    try {
        loadSettings(*pc.machine.drive, LoadedSettings::of(app));
        FAIL() << "no error";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), 2);
    }
    EXPECT_FALSE(drive.exists(CFG));  // no default file is written
}

TEST_F(SettingsFixture, AVeryLongPortLineIsCutAt255) {
    // The 45 characters past the limit must be dropped with their line. Were they left for the
    // next read, the count would not come out as 128.
    load(std::string(300, 'C') + "\r\n   128\r\n", "FR");
    EXPECT_EQ(app.comPortName, std::string(255, 'C'));
    EXPECT_DOUBLE_EQ(app.samplingCount, 128);
}

}  // namespace
}  // namespace pk7::test
