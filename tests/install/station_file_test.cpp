// The station file of pk7-setup: what it stores, as the observer form would, and what it refuses.
#include "install/setup/station_file.h"

#include <gtest/gtest.h>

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

// GOOD mixes forms that must all be accepted: a comment, an empty line, one CR LF ending among
// plain ones, a unit after the frequency and a key with no value.
TEST(StationFile, AGoodFileGivesWhatTheObserverFormStores) {
    const auto parsed = parseStationFile(GOOD, "station.txt");
    // The assertion stops the test here on a refusal, because the next line dereferences the
    // result.
    ASSERT_TRUE(parsed.station) << parsed.error;
    const StationFile& s = *parsed.station;
    EXPECT_EQ(s.language, "FR");
    EXPECT_EQ(s.port, "COM2");
    const ObserverInfo& o = s.observer;
    EXPECT_EQ(o.firstName, "Anne");
    EXPECT_EQ(o.name, "Durand");
    EXPECT_EQ(o.city, "Saint-\x90tienne");  // code page 437
    // The four fields are joined to check them at once: 4 5 9 E gives 004, 05, 09 and the sign.
    // Longitude degrees take three digits, latitude degrees two.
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
    // Copies GOOD without the lines that begin with the key and a space. Matching at the line
    // start keeps "first-name Anne" when "name" is dropped.
    const auto without = [&](std::string_view key) {
        std::string text;
        for (std::size_t pos = 0; pos < base.size();) {
            const auto end = base.find('\n', pos);
            const std::string line = base.substr(pos, end - pos + 1);
            if (!line.starts_with(std::string(key) + " ")) text += line;
            // This relies on GOOD ending in a newline. Without one, find would return npos, npos +
            // 1 would wrap to 0 and the loop would start over.
            pos = end + 1;
        }
        return text;
    };
    // A bad value is reported at its own line and a repeated key at its second appearance. A
    // missing key has no line, so the last one is named: 13 once the name line is gone, 0 for an
    // empty text.
    const Case cases[] = {
        {"unknown key", "colour red\n", false, "station.txt:15: unknown key 'colour'"},
        {"missing name", without("name"), true, "station.txt:13: no name line"},
        {"latitude 95", without("latitude") + "latitude 95 0 0 N\n", true,
         "station.txt:14: degrees from 0 to 90, not 95"},
        {"longitude letter X", without("longitude") + "longitude 4 5 9 X\n", true,
         "station.txt:14: the side is E or W, not X"},
        {"port COM5", without("port") + "port COM5\n", true,
         "station.txt:14: port is COM1, COM2, COM3 or COM4, not COM5"},
        {"empty file", "", true, "station.txt:0: no language line"},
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
    };
    for (const auto& c : cases) {
        const auto parsed = parseStationFile(c.replace ? c.change : base + c.change, "station.txt");
        EXPECT_FALSE(parsed.station) << c.what;
        EXPECT_EQ(parsed.error, c.error) << c.what;
    }
}

}  // namespace
}  // namespace pk7::setup

namespace pk7::setup {
namespace {

TEST(StationFileHttp, TheWebPagesKeyIsCheckedAndKeptForHostConf) {
    const auto given = parseStationFile(std::string(GOOD) + "http 0.0.0.0:8080\n", "s.txt");
    ASSERT_TRUE(given.station) << given.error;
    EXPECT_EQ(given.station->http, "0.0.0.0:8080");
    const auto absent = parseStationFile(GOOD, "s.txt");
    ASSERT_TRUE(absent.station);
    // A missing http key stays unset, unlike the observer entries, which read as one space when
    // left out.
    EXPECT_FALSE(absent.station->http);
    const auto bad = parseStationFile(std::string(GOOD) + "http example.org:80\n", "s.txt");
    EXPECT_FALSE(bad.station);
    // Only the start of the message is fixed here. A host name is refused where the numeric
    // address above was accepted.
    EXPECT_TRUE(bad.error.starts_with("s.txt:15: http: ")) << bad.error;
}

// An existing http line is replaced where it stands, and a second one is dropped. Leading dashes
// or blanks still make it an http line, but "# http 1" and "httpd 1" are other lines and stay.
// When there is none, the line is appended, after a newline if the text lacks its last one.
TEST(StationFileHttp, HostConfGetsOneHttpLineAndKeepsTheRest) {
    const struct {
        const char* conf;
        const char* expected;
    } cases[] = {
        {"", "http 8080\n"},
        {"com1 sim\n", "com1 sim\nhttp 8080\n"},
        {"com1 sim", "com1 sim\nhttp 8080\n"},
        {"# http 1\nhttp 9000\ncom1 sim\n", "# http 1\nhttp 8080\ncom1 sim\n"},
        {"--http 1.2.3.4:80\nheadless\n  http 9\n", "http 8080\nheadless\n"},
        {"httpd 1\r\n", "httpd 1\r\nhttp 8080\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(hostConfigWithHttp(c.conf, "8080"), c.expected) << c.conf;
}

}  // namespace
}  // namespace pk7::setup
