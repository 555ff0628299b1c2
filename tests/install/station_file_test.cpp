// The station file of pk7-setup: what it stores, as the observer form would, and what it refuses.
#include "install/setup/station_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pk7::setup {
namespace {

constexpr std::string_view GOOD =
    "# the station in the shed\n"
    "language FR\r\n"
    "port COM2\n"
    "first-name Anne\n"
    "name Durand\n"
    "country France\n"
    "city Saint-Étienne\n"
    "longitude 4 5 9 E\n"
    "latitude 45 26 0 S\n"
    "\n"
    "frequency 143.050 MHz\n"
    "azimuth 180\n"
    "elevation 9\n"
    "antenna\n";

TEST(StationFile, AGoodFileGivesWhatTheObserverFormStores) {
    const auto parsed = parseStationFile(GOOD, "station.txt");
    ASSERT_TRUE(parsed.station) << parsed.errors.front();
    const StationFile& s = *parsed.station;
    // The language line ends in CR LF where the others end in LF alone; an exact FR shows that the
    // carriage return is not kept in the value.
    EXPECT_EQ(s.language, "FR");
    EXPECT_EQ(s.port, "COM2");
    const ObserverInfo& o = s.observer;
    EXPECT_EQ(o.firstName, "Anne");
    EXPECT_EQ(o.name, "Durand");
    EXPECT_EQ(o.city, "Saint-\x90tienne");  // code page 437
    // Numbers are padded with zeros: the longitude 4 5 9 joins up as 004, 05, 09 and the side, the
    // latitude 45 26 0 as 45, 26, 00 and the side.
    EXPECT_EQ(o.longitudeDegrees + o.longitudeMinutes + o.longitudeSeconds + o.longitudeSign,
              "0040509-");  // East is "-"
    EXPECT_EQ(o.latitudeDegrees + o.latitudeMinutes + o.latitudeSeconds + o.latitudeSign,
              "452600-");  // South is "-"
    EXPECT_EQ(o.frequency, "143.050 MHz");
    EXPECT_EQ(o.azimuth, "180");
    EXPECT_EQ(o.elevation, "9");
    // Entries left empty or out read as the form leaves them: one space.
    EXPECT_EQ(o.antenna, " ");
    EXPECT_EQ(o.receiver, " ");
    EXPECT_EQ(o.remarks, " ");
}

TEST(StationFile, BadFilesAreRefusedNamingTheLine) {
    struct Case {
        std::string what;
        std::string change;  // appended to or replacing lines of GOOD
        bool replace;        // the whole text instead of GOOD + change
        std::string error;
    };
    const std::string base(GOOD);
    // Copies the good text without the line of one key. Matching at the line start leaves
    // first-name in place when name is dropped. Each line must end in a newline: with npos, end +
    // 1 would wrap to 0 and the loop would start again.
    const auto without = [&](std::string_view key) {
        std::string text;
        for (std::size_t pos = 0; pos < base.size();) {
            const auto end = base.find('\n', pos);
            const std::string line = base.substr(pos, end - pos + 1);
            if (!line.starts_with(std::string(key) + " ")) text += line;
            pos = end + 1;
        }
        return text;
    };
    // A missing key is reported at the last line of the text, 13 once the name line is gone.
    // Several limits are tried one step outside: 60 for minutes up to 59, 91 for an elevation up
    // to 90, 121 for a threshold up to 120.
    const Case cases[] = {
        {"unknown key", "colour red\n", false, "station.txt:15: unknown key 'colour'"},
        {"missing name", without("name"), true, "station.txt:13: no name line"},
        {"latitude 95", without("latitude") + "latitude 95 0 0 N\n", true,
         "station.txt:14: degrees from 0 to 90, not 95"},
        {"longitude letter X", without("longitude") + "longitude 4 5 9 X\n", true,
         "station.txt:14: the side is E or W, not X"},
        {"port COM5", without("port") + "port COM5\n", true,
         "station.txt:14: port is COM1, COM2, COM3 or COM4, not COM5"},
        {"a key twice", "name Dupont\n", false, "station.txt:15: name is given twice"},
        {"language", without("language") + "language DE\n", true,
         "station.txt:14: language is GB or FR, not DE"},
        {"minutes 60", without("longitude") + "longitude 4 60 0 W\n", true,
         "station.txt:14: minutes from 0 to 59, not 60"},
        {"three parts", without("latitude") + "latitude 45 26 N\n", true,
         "station.txt:14: give the latitude as D M S N|S"},
        {"name too short", without("name") + "name Al\n", true,
         "station.txt:14: name needs at least 3 characters"},
        {"elevation 91", without("elevation") + "elevation 91\n", true,
         "station.txt:14: elevation is a whole number from 0 to 90, not 91"},
        {"a required key empty", without("city") + "city\n", true,
         "station.txt:14: city needs a value"},
        {"a character cp437 lacks", "remarks 流星\n", false,
         "station.txt:15: remarks holds a character the station cannot store"},
        // A sign is no digit: the form's number keys cannot type one.
        {"negative degrees", without("longitude") + "longitude -1 54 30 E\n", true,
         "station.txt:14: degrees from 0 to 180, not -1"},
        {"negative minutes", without("latitude") + "latitude 47 -5 10 N\n", true,
         "station.txt:14: minutes from 0 to 59, not -5"},
        {"a plus sign", without("latitude") + "latitude 47 5 +1 N\n", true,
         "station.txt:14: seconds from 0 to 59, not +1"},
        {"negative azimuth", without("azimuth") + "azimuth -5\n", true,
         "station.txt:14: azimuth is a whole number from 0 to 360, not -5"},
        {"negative elevation", without("elevation") + "elevation -1\n", true,
         "station.txt:14: elevation is a whole number from 0 to 90, not -1"},
        {"high threshold 121", "high-threshold 121\n", false,
         "station.txt:15: high-threshold is a whole number from 0 to 120, not 121"},
        {"negative low threshold", "low-threshold -3\n", false,
         "station.txt:15: low-threshold is a whole number from 0 to 120, not -3"},
        {"save every 20", "save-every 20\n", false,
         "station.txt:15: save-every is echo, 15, 30 or 60 (minutes), not 20"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseStationFile(c.replace ? c.change : base + c.change, "station.txt");
        EXPECT_FALSE(parsed.station) << c.what;
        // The list must equal one message, so a refused line may bring no second error: latitude
        // 95 is reported for its degrees, not also as a missing latitude line.
        EXPECT_EQ(parsed.errors, std::vector<std::string>{c.error}) << c.what;
    }
}

TEST(StationFile, EveryBadLineIsReportedInLineOrder) {
    const auto parsed = parseStationFile(
        "language DE\nport COM1\nname Durand\nazimuth -5\ncolour red\nname Martin\n"
        "longitude 4 5 9 E\nlatitude 45 26 0 N\ncountry France\n",
        "s.txt");
    EXPECT_FALSE(parsed.station);
    EXPECT_EQ(parsed.errors, (std::vector<std::string>{
                                 "s.txt:1: language is GB or FR, not DE",
                                 "s.txt:4: azimuth is a whole number from 0 to 360, not -5",
                                 "s.txt:5: unknown key 'colour'",
                                 "s.txt:6: name is given twice",
                                 "s.txt:9: no city line",
                             }));
    // An empty text has no lines, so the number is 0, and the seven required keys are reported in
    // a fixed order.
    EXPECT_EQ(parseStationFile("", "s.txt").errors,
              (std::vector<std::string>{"s.txt:0: no language line", "s.txt:0: no port line",
                                        "s.txt:0: no name line", "s.txt:0: no country line",
                                        "s.txt:0: no city line", "s.txt:0: no longitude line",
                                        "s.txt:0: no latitude line"}));
}

// An absent key stays std::nullopt and so differs from a given 0. The word echo is stored as 0
// minutes, 070 is read as decimal 70 and not as octal 56, and a high threshold of 0 beside a low
// one of 120 is accepted, as the two are not held against each other.
TEST(StationFile, ThresholdsAndTheSaveIntervalAreTakenWhenGiven) {
    const struct {
        const char* lines;
        std::optional<int> high, low, saveEvery;
    } cases[] = {
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"high-threshold 0\nlow-threshold 120\n", 0, 120, std::nullopt},
        {"high-threshold 40\nsave-every echo\n", 40, std::nullopt, 0},
        {"save-every 15\n", std::nullopt, std::nullopt, 15},
        {"save-every 60\nlow-threshold 070\n", std::nullopt, 70, 60},
    };
    for (const auto& c : cases) {
        const auto parsed = parseStationFile(std::string(GOOD) + c.lines, "s.txt");
        ASSERT_TRUE(parsed.station) << c.lines << parsed.errors.front();
        EXPECT_EQ(parsed.station->highThreshold, c.high) << c.lines;
        EXPECT_EQ(parsed.station->lowThreshold, c.low) << c.lines;
        EXPECT_EQ(parsed.station->saveEveryMinutes, c.saveEvery) << c.lines;
    }
}

}  // namespace
}  // namespace pk7::setup

namespace pk7::setup {
namespace {

TEST(StationFileHttp, TheWebPagesKeyIsCheckedAndKeptWithItsLine) {
    const auto given = parseStationFile(std::string(GOOD) + "http 0.0.0.0:8080\n", "s.txt");
    ASSERT_TRUE(given.station) << given.errors.front();
    EXPECT_EQ(given.station->http, "0.0.0.0:8080");
    EXPECT_EQ(given.station->httpLine, 15);
    const auto absent = parseStationFile(GOOD, "s.txt");
    ASSERT_TRUE(absent.station);
    EXPECT_FALSE(absent.station->http);
    // A host name is refused where the numeric address above is taken. Only the start of the
    // message is compared, so the reason after it may be reworded.
    const auto bad = parseStationFile(std::string(GOOD) + "http example.org:80\n", "s.txt");
    EXPECT_FALSE(bad.station);
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_TRUE(bad.errors.front().starts_with("s.txt:15: http: ")) << bad.errors.front();
}

}  // namespace
}  // namespace pk7::setup
