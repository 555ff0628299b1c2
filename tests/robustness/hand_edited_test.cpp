// Settings and observer files edited by hand, each run through the whole station (started at
// 00:05, when the day preparation draws the panels from the values just read, and stopped
// after a minute and a half, or ten minutes when a calibration must run first): the value is taken,
// replaced by the program, or the run ends with the I/O error report and the file as it was.
#include <gtest/gtest.h>

#include "tests/support/station.h"

namespace pk7::robustness {
namespace {

using test::splitCrlf;
using test::Station;
using test::StationSetup;

enum class Outcome {
    Taken,       // the run uses the value; the file holds it (in its written form) afterwards
    Replaced,    // the run replaces it; the file holds the replacement afterwards
    Calibrated,  // the window is not usable: the station calibrates and stores a new one
    Report,      // the run ends with the I/O error report `code`; the file is left as it was
};

std::string joined(const std::vector<std::string>& all, const char* end = "\r\n") {
    std::string out;
    for (const auto& line : all) out += line + end;
    return out;
}

struct StationRun {
    int exitCode = -1;
    int reportCode = 0;  // the I/O error number the run ended with, 0 for none
    int beeps = 0;
    std::string settings;
    std::string report;  // the monthly report
};

StationRun runStation(const std::string& settings, const std::string& observer,
                      bool observerFile = true, const char* com1 = "sim:seed=4",
                      int stopAfterSeconds = 90) {
    StationSetup setup;
    setup.start = {2004, 1, 5, 0, 5, 0};
    setup.settings = settings;
    setup.observer = observer;
    setup.marker = "05012004\r\n";
    setup.com1 = com1;
    setup.hoursLimit = 1;
    Station station(setup);
    if (!observerFile) std::filesystem::remove(station.drive.host("pelkorv7/OBSERVER.CFG"));
    station.keysAt(stopAfterSeconds, test::ALT_X);
    StationRun run;
    try {
        run.exitCode = station.run();
    } catch (const IoFailure& failure) {
        run.reportCode = failure.code();
    }
    run.beeps = station.pc->speaker.beepCount();
    if (station.drive.exists("pelkorv7/PK7.CFG")) run.settings = station.file("pelkorv7/PK7.CFG");
    if (station.drive.exists("pelkorv7/datas/rmob/RMOB0104.txt"))
        run.report = station.file("pelkorv7/datas/rmob/RMOB0104.txt");
    return run;
}

// The calibrated station's file, as the program writes it.
const std::vector<std::string> SETTINGS =
    splitCrlf(test::settingsFile("COM1", 6165, 32, 0.125, 10, "GB"));

struct SettingsEdit {
    const char* what;
    int line;  // 1-based line given `text`
    const char* text;
    Outcome outcome;
    const char* after;  // that line after the run (Taken, Replaced)
    int code = 0;       // Report
};

const SettingsEdit SETTINGS_EDITS[] = {
    {.what = "high threshold at the top of its range",
     .line = 3,
     .text = "120",
     .outcome = Outcome::Taken,
     .after = "120"},
    {.what = "low threshold 0", .line = 4, .text = "0", .outcome = Outcome::Taken, .after = "0"},
    {.what = "high threshold 121",
     .line = 3,
     .text = "121",
     .outcome = Outcome::Replaced,
     .after = "70"},
    {.what = "low threshold -1",
     .line = 4,
     .text = "-1",
     .outcome = Outcome::Replaced,
     .after = "70"},
    {.what = "threshold with a plus sign",
     .line = 3,
     .text = "+45",
     .outcome = Outcome::Taken,
     .after = "45"},
    {.what = "threshold with a tab before and spaces after",
     .line = 4,
     .text = "\t80   ",
     .outcome = Outcome::Taken,
     .after = "80"},
    {.what = "threshold with a fraction",
     .line = 3,
     .text = "12.5",
     .outcome = Outcome::Report,
     .after = nullptr,
     .code = 106},
    {.what = "threshold in words",
     .line = 3,
     .text = "seventy",
     .outcome = Outcome::Report,
     .after = nullptr,
     .code = 106},
    {.what = "threshold beyond a 16-bit integer",
     .line = 4,
     .text = "99999",
     .outcome = Outcome::Report,
     .after = nullptr,
     .code = 106},
    {.what = "window with a fraction",
     .line = 2,
     .text = "647.4",
     .outcome = Outcome::Taken,
     .after = "   647"},
    {.what = "window in scientific notation",
     .line = 2,
     .text = "6.5e2",
     .outcome = Outcome::Taken,
     .after = "   650"},
    {.what = "window of exactly 100",
     .line = 2,
     .text = "100",
     .outcome = Outcome::Calibrated,
     .after = nullptr},
    {.what = "window far beyond any calibration",
     .line = 2,
     .text = "99999",
     .outcome = Outcome::Calibrated,
     .after = nullptr},
    {.what = "window hugely negative",
     .line = 2,
     .text = "-1e300",
     .outcome = Outcome::Calibrated,
     .after = nullptr},
    {.what = "window in words",
     .line = 2,
     .text = "abc",
     .outcome = Outcome::Report,
     .after = nullptr,
     .code = 106},
    // A number read skips line ends: the window comes from line 3, and the low threshold
    // would come from the recording line.
    {.what = "window line left empty",
     .line = 2,
     .text = "",
     .outcome = Outcome::Report,
     .after = nullptr,
     .code = 106},
    {.what = "recording raw in lower case",
     .line = 5,
     .text = "raw",
     .outcome = Outcome::Taken,
     .after = "RAW"},
    {.what = "recording Raw in mixed case",
     .line = 5,
     .text = "Raw",
     .outcome = Outcome::Replaced,
     .after = "NO FILE"},
    // Timed again, after the pre-scan that gives the reference: the first scan of this run
    // takes 32 s of the clock.
    {.what = "scan time 0 with a point period",
     .line = 6,
     .text = "0",
     .outcome = Outcome::Replaced,
     .after = "32"},
    {.what = "point period of 1e-300",
     .line = 7,
     .text = "1e-300",
     .outcome = Outcome::Replaced,
     .after = " 1.2500000000E-01"},
    {.what = "point period with a decimal comma",
     .line = 7,
     .text = "1,2E-01",
     .outcome = Outcome::Report,
     .after = nullptr,
     .code = 106},
    {.what = "dead time negative",
     .line = 8,
     .text = "-5",
     .outcome = Outcome::Replaced,
     .after = "0"},
    {.what = "dead time of 255 points",
     .line = 8,
     .text = "255",
     .outcome = Outcome::Taken,
     .after = "255"},
    {.what = "save interval not on the selector",
     .line = 10,
     .text = "45",
     .outcome = Outcome::Taken,
     .after = "45"},
    {.what = "save interval of 15 minutes",
     .line = 10,
     .text = "15",
     .outcome = Outcome::Taken,
     .after = "15"},
};

TEST(HandEditedSettings, EachValueIsTakenReplacedOrRefused) {
    for (const SettingsEdit& edit : SETTINGS_EDITS) {
        SCOPED_TRACE(edit.what);
        auto edited = SETTINGS;
        edited[static_cast<std::size_t>(edit.line - 1)] = edit.text;
        const std::string file = joined(edited);
        // A calibration may take minutes to find its band.
        const int stopAfter = edit.outcome == Outcome::Calibrated ? 600 : 90;
        const StationRun run = runStation(file, "", true, "sim:seed=4", stopAfter);
        const auto after = splitCrlf(run.settings);
        switch (edit.outcome) {
            case Outcome::Report:
                EXPECT_EQ(run.reportCode, edit.code);
                EXPECT_EQ(run.settings, file);
                break;
            case Outcome::Calibrated: {
                ASSERT_EQ(run.reportCode, 0);
                ASSERT_EQ(after.size(), 10u);
                const int window = std::atoi(after[1].c_str());
                EXPECT_GT(window, 100) << after[1];
                EXPECT_LT(window, 62000) << after[1];
                EXPECT_NE(after[1], edited[1]);
                break;
            }
            case Outcome::Taken:
            case Outcome::Replaced:
                ASSERT_EQ(run.reportCode, 0);
                EXPECT_EQ(run.exitCode, 0);
                ASSERT_EQ(after.size(), 10u) << run.settings;
                EXPECT_EQ(after[static_cast<std::size_t>(edit.line - 1)], edit.after);
                break;
        }
    }
}

TEST(HandEditedSettings, WholeFileEdits) {
    struct Case {
        const char* what;
        std::string file;
        Outcome outcome;
        int code;
    };
    const std::string saved = joined(SETTINGS);
    const Case cases[] = {
        {"line ends of a Unix editor", joined(SETTINGS, "\n"), Outcome::Taken, 0},
        {"line ends of an old Mac editor", joined(SETTINGS, "\r"), Outcome::Taken, 0},
        {"no line end after the last line", saved.substr(0, saved.size() - 2), Outcome::Taken, 0},
        {"a blank line at the end", saved + "\r\n", Outcome::Taken, 0},
        {"an eleventh line in lower case", saved + "on\r\n", Outcome::Taken, 0},
        {"no file at all", "", Outcome::Report, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StationRun run = c.code == 2 ? StationRun{} : runStation(c.file, "");
        if (c.code == 2) {
            test::StationSetup setup;
            setup.marker = "05012004\r\n";
            Station station(setup);
            std::filesystem::remove(station.drive.host("pelkorv7/PK7.CFG"));
            try {
                station.run();
            } catch (const IoFailure& failure) {
                run.reportCode = failure.code();
            }
            EXPECT_FALSE(station.drive.exists("pelkorv7/PK7.CFG")) << "no default file is written";
            EXPECT_EQ(run.reportCode, 2);
            continue;
        }
        EXPECT_EQ(run.reportCode, 0);
        EXPECT_EQ(run.settings, saved) << "read as the program's own file, written back as it";
        EXPECT_EQ(run.beeps, 0);
    }
}

// The eleventh line "ON" that only a hand edit adds: the beep sounds at every echo of that run,
// and the first save drops the line.
TEST(HandEditedSettings, TheBeepLineIsHonouredOnceAndDropped) {
    const StationRun run =
        runStation(joined(SETTINGS) + "ON\r\n", "", true, "sim:seed=4,echoes=1500");
    EXPECT_EQ(run.reportCode, 0);
    EXPECT_GT(run.beeps, 0);
    EXPECT_EQ(run.settings, joined(SETTINGS));
}

struct ObserverEdit {
    const char* what;
    std::string file;
    int reportLine;  // 1-based line of the monthly report
    std::string expected;
};

TEST(HandEditedObserver, EachFileIsReadByPositionIntoTheReport) {
    const auto written = splitCrlf(test::observerFile("Ann", "Observer"));
    auto withValue = [&](std::size_t line, std::string value) {
        auto edited = written;
        edited[line - 1] = std::move(value);
        return joined(edited);
    };
    auto firstLines = [&](std::size_t count) {
        return joined(std::vector<std::string>(written.begin(), written.begin() + count));
    };
    const ObserverEdit edits[] = {
        {"as the form writes it", joined(written), 33, "[OBSERVER]Ann Observer"},
        {"line ends of a Unix editor", joined(written, "\n"), 47, "[REMARKS]Laptop"},
        {"a city of 300 characters", withValue(8, std::string(300, 'x')), 35,
         "[CITY]" + std::string(255, 'x')},
        {"code page 437 letters",
         withValue(8,
                   "Orl\x82"
                   "ans"),
         35,
         "[CITY]Orl\x82"
         "ans"},
        {"only the first 24 lines", firstLines(24), 40, "[FREQUENCY]"},
        {"only the first 24 lines, remarks", firstLines(24), 47, "[REMARKS]"},
        {"lines after the 40th", joined(written) + "[EXTRA]\r\nmore\r\n", 47, "[REMARKS]Laptop"},
        {"a key line changed", withValue(7, "[TOWN]"), 35, "[CITY]Lyon"},
    };
    for (const ObserverEdit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const StationRun run = runStation(joined(SETTINGS), edit.file);
        ASSERT_EQ(run.reportCode, 0);
        const auto report = splitCrlf(run.report);
        ASSERT_EQ(report.size(), 47u);
        EXPECT_EQ(report[static_cast<std::size_t>(edit.reportLine - 1)], edit.expected);
    }

    const StationRun missing = runStation(joined(SETTINGS), "", false);
    EXPECT_EQ(missing.reportCode, 2);
    EXPECT_EQ(missing.settings, joined(SETTINGS));
}

}  // namespace
}  // namespace pk7::robustness
