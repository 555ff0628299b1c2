// The RMOB upload file: byte for byte for the fixture months (a leap February, a September with
// missing days), read back by a parser of the network's layout written here, the same file from
// the station's own monthly report, the map coordinates of the four hemispheres, the observer's
// code and the atomic write.
#include "tools/rmob_upload.h"

#include <filesystem>
#include <map>
#include <sstream>

#include "files/monthly_report.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/tools/tools_fixture.h"

namespace pk7::test {
namespace {

using tools::Coordinates;
using tools::StationExtras;
using tools::ToolError;

// Filled by position, so the order of the members matters here. The day-file route and the report
// route both pass this same value, because both results are compared with the same stored bytes.
const StationExtras FIXTURE_EXTRAS{"", "none", "", "ann@example.org"};

// expectedFile serves twice: it names the stored file whose bytes the upload must equal, and it is
// the very name uploadFileName must build for that month.
struct MonthCase {
    FixtureMonth month;
    const char* expectedFile;
};

std::vector<MonthCase> fixtureMonths() {
    return {{february2004(), "Observer_022004rmob.TXT"},
            {september2003(), "Observer_092003rmob.TXT"}};
}

// Runs the day-file route: it writes the month's day files to the drive, reads them back as counts
// and joins them with the observer's data. The caller must have written TOOLS_OBSERVER to the same
// drive first, since the observer is read from there.
std::string uploadFromDayFiles(const TestDrive& drive, const FixtureMonth& m) {
    writeDayFiles(drive, TOOLS_STA, m);
    const auto month = tools::readMonthFromHourlyFiles(drive.host(TOOLS_STA), m.year, m.month);
    const ObserverInfo observer = tools::readObserverFile(drive.host(TOOLS_OBSERVER));
    return tools::uploadText(month, observer, tools::gmapCoordinates(observer, "OBSERVER.CFG"),
                             FIXTURE_EXTRAS);
}

// A reader of the network's layout, independent of the writer: lines cut at CR LF, table
// lines cut at "|", the station block as "[Key]value".
struct ParsedUpload {
    // Stays empty until the first table line is met, so parseUpload also uses it to tell the
    // header from the day rows.
    std::string monthAbbreviation;
    std::vector<std::string> hourColumns;
    std::vector<int> rowDays;
    std::vector<std::vector<std::optional<int>>> rows;
    // Pairs in a vector rather than a map, so that the order of the keys can be checked and a
    // repeated key would show.
    std::vector<std::pair<std::string, std::string>> block;
    // Widths of the hour cells before trimming, from all rows in one flat list. The trimmed values
    // in rows can no longer show the padding.
    std::vector<std::size_t> cellWidths;
    bool everyLineEndsWithCrLf = true;
};

ParsedUpload parseUpload(const std::string& text) {
    ParsedUpload parsed;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A text that ends in CR LF leaves start equal to the size, so no empty extra line is added. A
    // tail without CR LF is still kept as a line, but clears the flag: "a\r\nb" gives "a" and "b"
    // with everyLineEndsWithCrLf false.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            parsed.everyLineEndsWithCrLf = false;
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    const auto fields = [](const std::string& line) {
        std::vector<std::string> out;
        std::size_t from = 0;
        // The condition both finds the next bar and tests for it. "a|b|" gives "a" and "b" here,
        // and the push after the loop adds the empty text behind the last bar.
        for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
            out.push_back(line.substr(from, bar - from));
        out.push_back(line.substr(from));  // after the last bar: must be empty
        return out;
    };
    for (const std::string& line : lines) {
        const std::size_t close = line.find(']');
        // A block line needs at least one character between the brackets, hence close > 1. Other
        // lines are taken as table lines. The key is kept untrimmed, so the space in "Latitude "
        // survives.
        if (!line.empty() && line.front() == '[' && close != std::string::npos && close > 1) {
            parsed.block.emplace_back(line.substr(1, close - 1), line.substr(close + 1));
            continue;
        }
        auto cells = fields(line);
        // A table line must end with a bar. That leaves an empty last field, which is checked and
        // then dropped so that it does not count as an hour.
        EXPECT_TRUE(cells.back().empty()) << line;
        cells.pop_back();
        if (parsed.monthAbbreviation.empty()) {
            parsed.monthAbbreviation = cells.front();
            parsed.hourColumns.assign(cells.begin() + 1, cells.end());
            continue;
        }
        parsed.rowDays.push_back(std::stoi(cells.front()));
        std::vector<std::optional<int>> row;
        for (std::size_t c = 1; c < cells.size(); ++c) {
            // Taken before the trim below, while the padding is still part of the cell.
            parsed.cellWidths.push_back(cells[c].size());
            // Trims spaces on both sides: in " 12 " the first other character is at 1 and the last
            // at 2, so two characters are taken. A cell of spaces only becomes an empty text, on
            // which std::stoi throws, so a blank cell fails the test instead of passing as zero.
            const std::size_t first = cells[c].find_first_not_of(' ');
            const std::string value =
                first == std::string::npos
                    ? std::string()
                    : cells[c].substr(first, cells[c].find_last_not_of(' ') - first + 1);
            row.push_back(value == "???" ? std::nullopt : std::optional<int>(std::stoi(value)));
        }
        parsed.rows.push_back(row);
    }
    return parsed;
}

TEST(UploadFile, FixtureMonthsAreByteExact) {
    for (const MonthCase& c : fixtureMonths()) {
        TestDrive drive;
        drive.write(TOOLS_OBSERVER, observerText());
        const std::string expected = toolsData(c.expectedFile);
        // Stops the test if the stored file yields no text, so that two empty texts cannot be
        // taken for a match.
        ASSERT_FALSE(expected.empty()) << c.expectedFile;
        EXPECT_EQ(uploadFromDayFiles(drive, c.month), expected) << c.expectedFile;
        EXPECT_EQ(tools::uploadFileName("Observer", c.month.year, c.month.month), c.expectedFile);
    }
}

TEST(UploadFile, ReadsBackInTheNetworksLayout) {
    // The 19 keys in the order they must appear. "Latitude " ends in a space, which is part of the
    // key.
    const std::vector<std::string> keys = {
        "Observer",          "Country",       "City",           "Longitude", "Latitude ",
        "Longitude GMAP",    "Latitude GMAP", "Frequencies",    "Antenna",   "Azimut Antenna",
        "Elevation Antenna", "Pre-Amplifier", "Lowpass filter", "RF preamp", "Receiver",
        "Observing Method",  "Remarks",       "Soft FTP",       "E"};
    for (const MonthCase& c : fixtureMonths()) {
        TestDrive drive;
        drive.write(TOOLS_OBSERVER, observerText());
        const ParsedUpload parsed = parseUpload(uploadFromDayFiles(drive, c.month));
        const int days = tools::daysInMonth(c.month.year, c.month.month);
        EXPECT_TRUE(parsed.everyLineEndsWithCrLf);
        // Enough for the two fixture months; another month in fixtureMonths needs its own
        // abbreviation here.
        EXPECT_EQ(parsed.monthAbbreviation, c.month.month == 2 ? "feb" : "sep");
        ASSERT_EQ(parsed.hourColumns.size(), 24u);
        for (int h = 0; h < 24; ++h) EXPECT_EQ(parsed.hourColumns[h], " " + twoDigitText(h) + "h");
        // The table has 31 rows whatever the month's length. February 2004 has 29 days, so rows 30
        // and 31 must be there with uncounted hours.
        ASSERT_EQ(parsed.rows.size(), 31u);
        for (int day = 1; day <= 31; ++day) {
            EXPECT_EQ(parsed.rowDays[day - 1], day);
            const auto& row = parsed.rows[static_cast<std::size_t>(day - 1)];
            ASSERT_EQ(row.size(), 24u) << "day " << day;
            // The length test comes first, and a day that is missing for either reason is expected
            // as nullopt without asking the fixture for its count.
            const bool missing =
                day > days || std::find(c.month.missingDays.begin(), c.month.missingDays.end(),
                                        day) != c.month.missingDays.end();
            for (int h = 0; h < 24; ++h) {
                const auto expected = missing ? std::nullopt : c.month.count(day, h);
                EXPECT_EQ(row[h], expected) << "day " << day << " hour " << h;
            }
        }
        // A cell is four characters wide, and five only when the count itself has five digits, as
        // CellsAndObserverCodes shows for 12345.
        for (std::size_t width : parsed.cellWidths) EXPECT_TRUE(width == 4 || width == 5);
        ASSERT_EQ(parsed.block.size(), keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(parsed.block[k].first, keys[k]);
        // Positions 5 and 6 are the two GMAP keys in the list above, so the key check must come
        // first for these indices to mean anything. 4°50'12" is 4 + 50/60 + 12/3600 = 4.83667, and
        // 45°45'36" is 45.76.
        EXPECT_EQ(parsed.block[5].second, "4.83667");
        EXPECT_EQ(parsed.block[6].second, "45.76000");
    }
}

// The station's monthly report of the same day files gives the same upload file: the report
// reader takes the report exactly as the station writes it, rows 30 and 31 of February included.
TEST(UploadFile, FromTheStationsReportEqualsFromTheDayFiles) {
    for (const MonthCase& c : fixtureMonths()) {
        TestDrive drive;
        drive.write(TOOLS_OBSERVER, observerText());
        writeDayFiles(drive, TOOLS_STA, c.month);
        // The PC's clock is set to the 20th of the fixture month because the report is written for
        // the date read from that clock. With another month in the clock, the report name expected
        // below would not fit.
        VirtualPc pc(drive.root(), {c.month.year, c.month.month, 20, 12, 0, 0});
        AppState app;
        writeMonthlyReport(pc.drive, app.dayFiles, app.observer, pc.machine.getDate());
        // Month first, then the two-digit year: February 2004 gives "RMOB0204.txt". The DAT file
        // has the year first, "RMOB-0402.DAT", so the two patterns must not be mixed up.
        const std::string reportName =
            "RMOB" + twoDigitText(c.month.month) + twoDigitText(c.month.year % 100) + ".txt";
        const auto reportPath = drive.host(std::string(TOOLS_RMOB) + reportName);
        ASSERT_TRUE(std::filesystem::exists(reportPath));
        // The name carries only two digits of the year, so the reader has to restore the century:
        // "03" must come back as 2003.
        const auto named = tools::reportMonthOfName(reportName);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->year, c.month.year);
        EXPECT_EQ(named->month, c.month.month);

        const auto month = tools::readMonthFromReport(reportPath, c.month.year, c.month.month);
        const ObserverInfo observer = tools::readObserverFile(drive.host(TOOLS_OBSERVER));
        EXPECT_EQ(tools::uploadText(month, observer, tools::gmapCoordinates(observer, "o"),
                                    FIXTURE_EXTRAS),
                  toolsData(c.expectedFile));
    }
}

// A reader of the network's "DDDdMMSS H" coordinate, written apart from the tool: the signed
// decimal degrees (East and North positive), nothing when the text is not of that form.
std::optional<double> readDms(const std::string& text, char positive, char negative) {
    // The form has fixed places: in "001d5430 E" the degrees are at 0 to 2, the minutes at 4 and
    // 5, the seconds at 6 and 7 and the letter at 9. The length is tested first so that the
    // indices after it are in range.
    if (text.size() != 10 || text[3] != 'd' || text[8] != ' ') return std::nullopt;
    // With these seven places known to be digits, the std::stoi calls below cannot throw.
    for (int i : {0, 1, 2, 4, 5, 6, 7})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (text[9] != positive && text[9] != negative) return std::nullopt;
    // For "001d5430 E" this is 1 + 54/60 + 30/3600 = 1.908333, and the same text with W gives
    // -1.908333.
    const double value = std::stoi(text.substr(0, 3)) + std::stoi(text.substr(4, 2)) / 60.0 +
                         std::stoi(text.substr(6, 2)) / 3600.0;
    return text[9] == positive ? value : -value;
}

TEST(GmapCoordinates, FourHemispheresReadBack) {
    struct Case {
        // In the observer's data a longitude sign of "+" means West and "-" means East, the
        // reverse of the map value. The latitude sign agrees with the map: "+" is North.
        const char* lonSign;
        const char* latSign;
        const char* longitude;
        const char* latitude;
        const char* lonDms;
        const char* latDms;
    };
    // 1°54'30" and 47°54'10": 1.908333 and 47.902778 degrees; one-digit degrees padded to three.
    const Case cases[] = {
        {"-", "+", "1.90833", "47.90278", "001d5430 E", "047d5410 N"},
        {"+", "+", "-1.90833", "47.90278", "001d5430 W", "047d5410 N"},
        {"-", "-", "1.90833", "-47.90278", "001d5430 E", "047d5410 S"},
        {"+", "-", "-1.90833", "-47.90278", "001d5430 W", "047d5410 S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lonSign) + c.latSign);
        TestDrive drive;
        // The fifth to eighth texts are the longitude's degrees, minutes, seconds and sign; the
        // next four are the latitude's in the same order.
        drive.write(TOOLS_OBSERVER,
                    observerText({"Ann",     "Observer", "France", "Lyon", "1",       "54",    "30",
                                  c.lonSign, "47",       "54",     "10",   c.latSign, "f",     "a",
                                  "45",      "10",       " ",      "r",    "m",       "Laptop"}));
        const ObserverInfo observer = tools::readObserverFile(drive.host(TOOLS_OBSERVER));
        const Coordinates where = tools::gmapCoordinates(observer, "OBSERVER.CFG");
        // A month without any day entries is enough here, since only the station block is looked
        // at.
        const ParsedUpload parsed =
            parseUpload(tools::uploadText({2004, 2, {}}, observer, where, {}));
        // Looking up an absent key in this map gives an empty text, so a lost line shows up as a
        // failed comparison below.
        std::map<std::string, std::string> block(parsed.block.begin(), parsed.block.end());
        EXPECT_EQ(block["Longitude"], c.lonDms);
        EXPECT_EQ(block["Latitude "], c.latDms);
        EXPECT_EQ(block["Longitude GMAP"], c.longitude);
        EXPECT_EQ(block["Latitude GMAP"], c.latitude);
        const auto lon = readDms(block["Longitude"], 'E', 'W');
        const auto lat = readDms(block["Latitude "], 'N', 'S');
        ASSERT_TRUE(lon && lat);
        // The tolerance is half a unit of the fifth decimal, the most that rounding to five places
        // can change. The exact 1.9083333 and the written 1.90833 differ by about 0.0000033.
        EXPECT_NEAR(*lon, std::stod(block["Longitude GMAP"]), 0.000005);
        EXPECT_NEAR(*lat, std::stod(block["Latitude GMAP"]), 0.000005);
    }
}

TEST(GmapCoordinates, LimitsAndZero) {
    ObserverInfo o;
    // 180 and 90 are themselves allowed when minutes and seconds are zero. The "+" makes the
    // longitude West, so the map value is negative.
    o.longitudeDegrees = "180", o.longitudeMinutes = "00", o.longitudeSeconds = "00",
    o.longitudeSign = "+";
    o.latitudeDegrees = "90", o.latitudeMinutes = "00", o.latitudeSeconds = "00",
    o.latitudeSign = "-";
    Coordinates where = tools::gmapCoordinates(o, "o");
    EXPECT_EQ(tools::gmapText(where.longitudeDegrees), "-180.00000");
    EXPECT_EQ(tools::gmapText(where.latitudeDegrees), "-90.00000");
    // Only the degrees change; the signs from above still say West and South, which is what could
    // turn zero into "-0".
    o.longitudeDegrees = "000", o.latitudeDegrees = "00";
    where = tools::gmapCoordinates(o, "o");
    // West and South of nothing is still zero, never "-0".
    EXPECT_EQ(tools::gmapText(where.longitudeDegrees), "0.00000");
    EXPECT_EQ(tools::gmapText(where.latitudeDegrees), "0.00000");
    // With zero degrees the sign must still reach the result: one second West is 1/3600 =
    // 0.000278, written as "-0.00028".
    o.longitudeDegrees = "000", o.longitudeSeconds = "01";
    EXPECT_EQ(tools::gmapText(tools::gmapCoordinates(o, "o").longitudeDegrees), "-0.00028");
}

TEST(GmapCoordinates, BadPartsNameTheirLine) {
    struct Case {
        // A pointer to member, so that one table can name which of the observer's fields a case
        // spoils.
        std::string ObserverInfo::*field;
        const char* value;
        // The line the error must report. The eight coordinate parts stand on every second line,
        // from 10 for the longitude degrees to 24 for the latitude sign.
        int line;
    };
    // Covers empty text, a decimal point, stray letters and a minus in front of the minutes,
    // besides the first whole values past each limit: 181 and 91 degrees, 60 minutes and 60
    // seconds. Signs other than "+" and "-" are refused too, even a compass letter.
    const Case cases[] = {
        {&ObserverInfo::longitudeDegrees, "0.4", 10}, {&ObserverInfo::longitudeDegrees, "", 10},
        {&ObserverInfo::longitudeDegrees, "181", 10}, {&ObserverInfo::longitudeMinutes, "60", 12},
        {&ObserverInfo::longitudeSeconds, "5x", 14},  {&ObserverInfo::longitudeSign, "E", 16},
        {&ObserverInfo::latitudeDegrees, "91", 18},   {&ObserverInfo::latitudeMinutes, "-1", 20},
        {&ObserverInfo::latitudeSeconds, "60", 22},   {&ObserverInfo::latitudeSign, "", 24},
    };
    for (const Case& c : cases) {
        ObserverInfo o;
        // Each case starts again from a valid place, so the one field replaced below is the only
        // possible cause of the error.
        o.longitudeDegrees = "004", o.longitudeMinutes = "50", o.longitudeSeconds = "12",
        o.longitudeSign = "-";
        o.latitudeDegrees = "45", o.latitudeMinutes = "45", o.latitudeSeconds = "36",
        o.latitudeSign = "+";
        o.*c.field = c.value;
        try {
            tools::gmapCoordinates(o, "OBSERVER.CFG");
            // Reached only if the call did not throw, so a bad value that is accepted cannot pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << c.value << " on line " << c.line;
        } catch (const ToolError& error) {
            // The name is just the text handed in as the second argument; no such file is opened
            // in this test.
            EXPECT_EQ(error.file(), "OBSERVER.CFG");
            EXPECT_EQ(error.line(), c.line) << c.value;
        }
    }
    // 180 degrees and some minutes is beyond the antimeridian.
    ObserverInfo o;
    // Each part is within its own range here, so the refusal has to come from the parts taken
    // together.
    o.longitudeDegrees = "180", o.longitudeMinutes = "01", o.longitudeSeconds = "00",
    o.longitudeSign = "-";
    o.latitudeDegrees = "45", o.latitudeMinutes = "00", o.latitudeSeconds = "00",
    o.latitudeSign = "+";
    EXPECT_THROW(tools::gmapCoordinates(o, "o"), ToolError);
}

// A second reader, written as a spreadsheet import would be: every line cut at "|", a table
// row any line whose first field is a day number, each cell trimmed ("???" for none), the
// coordinates from the DMS lines and the map lines.
struct LooseRead {
    // Keyed by the day number in the row, not by the row's place. A day that came twice would
    // append to the same entry and fail the check for 24 hours.
    std::map<int, std::vector<std::optional<int>>> rows;
    std::optional<double> longitudeDms, latitudeDms, longitudeMap, latitudeMap;
};

LooseRead looseRead(const std::string& text) {
    LooseRead read;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto value = [&line](const std::string& key) -> std::optional<std::string> {
            // rfind with position 0 matches only at the start of the line. The keys passed in
            // include the closing bracket, so "[Longitude]" does not also match the "[Longitude
            // GMAP]" line.
            if (line.rfind(key, 0) != 0) return std::nullopt;
            return line.substr(key.size());
        };
        if (auto v = value("[Longitude]")) read.longitudeDms = readDms(*v, 'E', 'W');
        if (auto v = value("[Latitude ]")) read.latitudeDms = readDms(*v, 'N', 'S');
        if (auto v = value("[Longitude GMAP]")) read.longitudeMap = std::stod(*v);
        if (auto v = value("[Latitude GMAP]")) read.latitudeMap = std::stod(*v);
        std::vector<std::string> fields;
        std::istringstream cut(line);
        // std::getline yields no empty field after a final bar, so a table row gives 25 fields:
        // the day and 24 hours.
        for (std::string field; std::getline(cut, field, '|');) {
            // In a field of spaces only, the search finds nothing and the whole field is erased.
            // The next line then erases from 0 on an empty text, which is harmless.
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(' ') + 1);
            fields.push_back(field);
        }
        // The header row also has 25 fields but starts with the month's abbreviation, so the digit
        // test drops it. Station lines drop out by their field count.
        if (fields.size() != 25 || fields[0].empty() ||
            fields[0].find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto& row = read.rows[std::stoi(fields[0])];
        for (std::size_t i = 1; i < fields.size(); ++i)
            row.push_back(fields[i] == "???" ? std::nullopt
                                             : std::optional<int>(std::stoi(fields[i])));
    }
    return read;
}

// Both readers take all 744 cells of each fixture month, the days a month lacks as not
// counted, and the same place from the DMS and the map lines.
TEST(UploadFile, TwoReadersTakeEveryCellAndThePlace) {
    for (const MonthCase& c : fixtureMonths()) {
        TestDrive drive;
        drive.write(TOOLS_OBSERVER, observerText());
        const std::string text = uploadFromDayFiles(drive, c.month);
        const ParsedUpload strict = parseUpload(text);
        const LooseRead loose = looseRead(text);
        const int days = tools::daysInMonth(c.month.year, c.month.month);
        ASSERT_EQ(loose.rows.size(), 31u);
        ASSERT_EQ(strict.rows.size(), 31u);
        // Counts the cells really compared; 31 rows of 24 hours make 744.
        int cells = 0;
        for (int day = 1; day <= 31; ++day) {
            const auto& row = loose.rows.at(day);
            ASSERT_EQ(row.size(), 24u);
            const bool missing =
                day > days || std::find(c.month.missingDays.begin(), c.month.missingDays.end(),
                                        day) != c.month.missingDays.end();
            for (int h = 0; h < 24; ++h, ++cells) {
                const auto expected = missing ? std::nullopt : c.month.count(day, h);
                EXPECT_EQ(row[h], expected) << "day " << day << " hour " << h;
                // The strict reader is indexed by row position and the loose one by day number, so
                // this also fails if rows are out of order.
                EXPECT_EQ(strict.rows[day - 1][h], row[h]) << "day " << day << " hour " << h;
            }
        }
        EXPECT_EQ(cells, 744);
        ASSERT_TRUE(loose.longitudeDms && loose.latitudeDms);
        ASSERT_TRUE(loose.longitudeMap && loose.latitudeMap);
        EXPECT_NEAR(*loose.longitudeDms, 4.83667, 1e-5);
        EXPECT_NEAR(*loose.latitudeDms, 45.76, 1e-5);
        // The map lines are rounded to five decimals, so they may differ slightly from the DMS
        // lines but must stay within 1e-5.
        EXPECT_NEAR(*loose.longitudeMap, *loose.longitudeDms, 1e-5);
        EXPECT_NEAR(*loose.latitudeMap, *loose.latitudeDms, 1e-5);
    }
}

// The station block in each encoding: observer texts are code page 437 on the drive.
TEST(UploadFile, StationBlockInEachEncoding) {
    ObserverInfo o;
    o.firstName = "Tom\xA0s";  // á
    o.name = "M\x81ller";      // ü
    // The literal is split because a hex escape takes in all hex digits that follow it: unsplit,
    // the "a" of "ans" would become part of the escape. The split texts further down have the same
    // reason.
    o.city =
        "Orl\x82"
        "ans";               // é
    o.country = "\xE1\xEA";  // ß Ω: no Windows-1252 byte for Ω
    // The byte 0x01 must come out as "?" in all three encodings, so that no control character
    // enters the file. The box-drawing line survives only in UTF-8.
    o.remarks =
        "a\x01"
        "b\xC4";  // ☺ and a box-drawing line
    o.longitudeDegrees = "4", o.longitudeMinutes = "0", o.longitudeSeconds = "0",
    o.longitudeSign = "-";
    o.latitudeDegrees = "45", o.latitudeMinutes = "0", o.latitudeSeconds = "0",
    o.latitudeSign = "+";
    const Coordinates where = tools::gmapCoordinates(o, "o");
    struct Case {
        tools::TextEncoding encoding;
        const char *observer, *city, *country, *remarks;
    };
    // Where an encoding lacks a letter, a plain one stands in: Ω becomes "O" in Windows-1252. One
    // byte may also become several, as ß does with "ss" in ASCII and two bytes in UTF-8.
    const Case cases[] = {
        {tools::TextEncoding::Cp1252, "Tom\xE1s M\xFCller",
         "Orl\xE9"
         "ans",
         "\xDFO", "a?b?"},
        {tools::TextEncoding::Utf8, "Tom\xC3\xA1s M\xC3\xBCller",
         "Orl\xC3\xA9"
         "ans",
         "\xC3\x9F\xCE\xA9", "a?b\xE2\x94\x80"},
        {tools::TextEncoding::Ascii, "Tomas Muller", "Orleans", "ssO", "a?b?"},
    };
    for (const Case& c : cases) {
        const std::string text = tools::uploadText({2004, 2, {}}, o, where, {}, c.encoding);
        std::map<std::string, std::string> block;
        for (const auto& [key, value] : parseUpload(text).block) block[key] = value;
        EXPECT_EQ(block["Observer"], c.observer);
        EXPECT_EQ(block["City"], c.city);
        EXPECT_EQ(block["Country"], c.country);
        EXPECT_EQ(block["Remarks"], c.remarks);
        // The byte is taken as unsigned so that accented letters, from 0x80 up, do not turn
        // negative where char is signed and look like control characters.
        for (unsigned char byte : text)
            EXPECT_FALSE(byte < 0x20 && byte != '\r' && byte != '\n') << int(byte);
    }
    // The default is Windows-1252: "Orléans" has its é as the one byte 0xE9.
    EXPECT_NE(tools::uploadText({2004, 2, {}}, o, where, {})
                  .find("[City]Orl\xE9"
                        "ans\r\n"),
              std::string::npos);
    EXPECT_EQ(tools::textEncodingNamed("utf-8"), tools::TextEncoding::Utf8);
    // An unknown encoding name gives nullopt rather than falling back to the default.
    EXPECT_EQ(tools::textEncodingNamed("latin9"), std::nullopt);
}

// RMOB-YYMM.DAT: a line per counted hour, in time order; hours not counted have none.
TEST(UploadFile, DatFileOneLinePerCountedHour) {
    // Days and hours are indexed from 0, but only the day is shifted in the file: days[12][14] is
    // the 13th at hour 14. A fresh DayCounts has no counted hours, as the empty text at the end of
    // this test confirms.
    tools::MonthCounts month{2004, 2, std::vector<tools::DayCounts>(29)};
    month.days[0][0] = 5;
    month.days[0][23] = 12345;
    // A counted zero is not the same as an uncounted hour: it must get its own line.
    month.days[12][14] = 0;
    month.days[28][9] = 37;
    EXPECT_EQ(tools::datFileName(2004, 2), "RMOB-0402.DAT");
    EXPECT_EQ(tools::datFileName(2010, 11), "RMOB-1011.DAT");
    // Each line is YYMMDDHH, the hour again, then the count without padding: 5 on 1 February 2004
    // at hour 0 gives "04020100,00,5".
    EXPECT_EQ(tools::datText(month),
              "04020100,00,5\r\n"
              "04020123,23,12345\r\n"
              "04021314,14,0\r\n"
              "04022909,09,37\r\n");
    // With no hour counted the text is empty, without even a heading line.
    EXPECT_EQ(tools::datText({2004, 2, std::vector<tools::DayCounts>(29)}), "");
}

TEST(UploadFile, CellsAndObserverCodes) {
    // Counts of one or two digits get a space in front, then spaces fill the cell up to four
    // characters. 1234 fills it exactly and 12345 widens it to five rather than being cut.
    const std::pair<std::optional<int>, const char*> cells[] = {
        {std::nullopt, "??? "}, {0, " 0  "},    {7, " 7  "},     {12, " 12 "},
        {123, "123 "},          {1234, "1234"}, {12345, "12345"}};
    for (const auto& [count, cell] : cells) EXPECT_EQ(tools::uploadCell(count), cell);

    ObserverInfo o;
    o.name = "O'Brien Smith";
    // The apostrophe and the space each become an underscore. A code given in the extras takes
    // precedence over the name, and its hyphen is kept.
    EXPECT_EQ(tools::observerCode(o, {}, "o"), "O_Brien_Smith");
    EXPECT_EQ(tools::observerCode(o, {"LYON-1", "", "", ""}, "o"), "LYON-1");
    o.name = "Dupr\x82";  // é in code page 437
    EXPECT_EQ(tools::observerCode(o, {}, "o"), "Dupr_");
    o.name = "   ";
    try {
        tools::observerCode(o, {}, "OBSERVER.CFG");
        ADD_FAILURE() << "a blank name gave a code";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.line(), 4);
    }
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNothingBesideOnFailure) {
    // The entry counts below take in everything in the root, so the drive has to start with
    // nothing in it.
    TestDrive drive(false);
    const auto path = drive.host("up.TXT");
    tools::writeFileAtomically(path, "first");
    tools::writeFileAtomically(path, "second, longer");
    EXPECT_EQ(drive.read("up.TXT"), "second, longer");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(drive.root()))
        ++entries;
    // Only up.TXT may remain: a temporary file left beside it by either write would make the count
    // 2.
    EXPECT_EQ(entries, 1);

    // A folder where the file belongs: the rename fails, the folder and its content stay.
    std::filesystem::create_directory(drive.host("taken"));
    // The file inside lets the test show that the failed write neither replaced nor emptied the
    // folder.
    drive.write("taken/inside", "x");
    EXPECT_THROW(tools::writeFileAtomically(drive.host("taken"), "bytes"), ToolError);
    EXPECT_EQ(drive.read("taken/inside"), "x");
    entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(drive.root()))
        ++entries;
    // up.TXT and the folder "taken"; the iterator does not go into folders, so "inside" is not
    // counted. A third entry would be a temporary file left by the failed write.
    EXPECT_EQ(entries, 2);
    // A missing parent folder must also be reported as a ToolError, the same type as the failed
    // rename.
    EXPECT_THROW(tools::writeFileAtomically(drive.host("no/such/folder.TXT"), "x"), ToolError);
}

}  // namespace
}  // namespace pk7::test
