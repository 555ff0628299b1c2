#include "tools/rmob_upload.h"

#include "files/observer_layout.h"
#include "platform/drive_c.h"
#include "state/numbers.h"
#include "state/observer_code.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pk7::tools {

namespace fs = std::filesystem;

namespace {

using observer_layout::OBSERVING_METHOD;
constexpr std::string_view SOFT_FTP = "pk7-rmob 7.1";

// Lines of the observer file holding each coordinate part (from 1).
constexpr int LONGITUDE_DEGREES_LINE = 10;
constexpr int LONGITUDE_MINUTES_LINE = 12;
constexpr int LONGITUDE_SECONDS_LINE = 14;
constexpr int LONGITUDE_SIGN_LINE = 16;
constexpr int LATITUDE_DEGREES_LINE = 18;
constexpr int LATITUDE_MINUTES_LINE = 20;
constexpr int LATITUDE_SECONDS_LINE = 22;
constexpr int LATITUDE_SIGN_LINE = 24;

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A whole number of digits only, at most `maximum`.
int coordinatePart(std::string_view text, int maximum, std::string_view what, std::string_view file,
                   int line) {
    const std::string_view digits = trimSpaces(text);
    int value = 0;
    bool ok = !digits.empty() && digits.size() <= 3;
    for (char c : digits) {
        if (c < '0' || c > '9') ok = false;
        value = value * 10 + (c - '0');
    }
    if (!ok || value > maximum) {
        throw ToolError(std::string(file), line,
                        shown(text) + " is not " + std::string(what) + " (0 to " +
                            std::to_string(maximum) + ")");
    }
    return value;
}

double dmsDegrees(int degrees, int minutes, int seconds) {
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

// "004d5000 E": three-digit degrees, "d", two-digit minutes and seconds, the hemisphere.
std::string dmsText(int degrees, int minutes, int seconds, char hemisphere) {
    char text[16];
    std::snprintf(text, sizeof text, "%03dd%02d%02d %c", degrees, minutes, seconds, hemisphere);
    return text;
}

}  // namespace

Coordinates gmapCoordinates(const ObserverInfo& o, std::string_view file) {
    const int lonDegrees =
        coordinatePart(o.longitudeDegrees, 180, "longitude degrees", file, LONGITUDE_DEGREES_LINE);
    const int lonMinutes =
        coordinatePart(o.longitudeMinutes, 59, "longitude minutes", file, LONGITUDE_MINUTES_LINE);
    const int lonSeconds =
        coordinatePart(o.longitudeSeconds, 59, "longitude seconds", file, LONGITUDE_SECONDS_LINE);
    const int latDegrees =
        coordinatePart(o.latitudeDegrees, 90, "latitude degrees", file, LATITUDE_DEGREES_LINE);
    const int latMinutes =
        coordinatePart(o.latitudeMinutes, 59, "latitude minutes", file, LATITUDE_MINUTES_LINE);
    const int latSeconds =
        coordinatePart(o.latitudeSeconds, 59, "latitude seconds", file, LATITUDE_SECONDS_LINE);
    const double longitude = dmsDegrees(lonDegrees, lonMinutes, lonSeconds);
    const double latitude = dmsDegrees(latDegrees, latMinutes, latSeconds);
    if (longitude > 180) {
        throw ToolError(std::string(file), LONGITUDE_DEGREES_LINE,
                        "a longitude beyond 180 degrees");
    }
    if (latitude > 90) {
        throw ToolError(std::string(file), LATITUDE_DEGREES_LINE, "a latitude beyond 90 degrees");
    }
    const std::string_view lonSign = trimSpaces(o.longitudeSign);
    const std::string_view latSign = trimSpaces(o.latitudeSign);
    // The observer file counts longitude positive to the West.
    if (lonSign != "-" && lonSign != "+") {
        throw ToolError(std::string(file), LONGITUDE_SIGN_LINE,
                        shown(o.longitudeSign) + " is not \"-\" (East) or \"+\" (West)");
    }
    if (latSign != "+" && latSign != "-") {
        throw ToolError(std::string(file), LATITUDE_SIGN_LINE,
                        shown(o.latitudeSign) + " is not \"+\" (North) or \"-\" (South)");
    }
    return {lonSign == "-" ? longitude : -longitude, latSign == "+" ? latitude : -latitude,
            dmsText(lonDegrees, lonMinutes, lonSeconds, lonSign == "-" ? 'E' : 'W'),
            dmsText(latDegrees, latMinutes, latSeconds, latSign == "+" ? 'N' : 'S')};
}

std::string gmapText(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", degrees);
    if (std::string_view(text) == "-0.00000") return "0.00000";
    return text;
}

std::string uploadCell(const std::optional<int>& count) {
    if (!count) return "??? ";
    const std::string t = std::to_string(*count);
    switch (t.size()) {
        case 1:
            return " " + t + "  ";
        case 2:
            return " " + t + " ";
        case 3:
            return t + " ";
        default:
            return t;
    }
}

std::string observerCode(const ObserverInfo& observer, const StationExtras& extras,
                         std::string_view observerFile) {
    const std::string code = observerCodeCharacters(
        extras.code.empty() ? std::string(trimSpaces(observer.name)) : extras.code);
    if (code.find_first_not_of('_') == std::string::npos) {
        throw ToolError(std::string(observerFile), extras.code.empty() ? 4 : 0,
                        "no observer code for the file name: the name " + shown(observer.name) +
                            " gives none; set \"code\" in the configuration");
    }
    return code;
}

std::string uploadFileName(std::string_view code, int year, int month) {
    return std::string(code) + "_" + twoDigits(month) + std::to_string(year) + "rmob.TXT";
}

// Layout of <Code>_MMYYYYrmob.TXT, code page 437, CR LF after every line, nothing after the
// last line end. Every table line is cut by "|" into fields of four characters:
//   feb| 00h| 01h| 02h| ... | 23h|      header: the month's abbreviation, then the 24 hours UT
//    01| 12 |  7  |??? | ... |123 |      one row per real day of the month (28 to 31 rows):
//    ...                                  " DD", then per hour a count centred in four
//    29|??? |??? |??? | ... |??? |        characters ("??? " when not counted) and "|"
//   [Observer]Ann Observer              the station block, one key a line, the value right
//   [Country]France                     after the key (surrounding blanks dropped):
//   [City]Lyon                            observer file values, the coordinates as
//   [Longitude]004d5012 E                 DDDdMMSS with their hemisphere and,
//   [Latitude ]045d4536 N                 for the map, in decimal degrees east-positive and
//   [Longitude GMAP]4.83667               north-positive with five decimals
//   [Latitude GMAP]45.76000
//   [Frequencies]143.050 MHz
//   [Antenna]Yagi 3
//   [Azimut Antenna]45
//   [Elevation Antenna]10
//   [Pre-Amplifier]
//   [Lowpass filter]                    from the tools' configuration (may be empty)
//   [RF preamp]                         from the tools' configuration (may be empty)
//   [Receiver]FT817
//   [Observing Method]Pelkor v 7.1 Software
//   [Remarks]Laptop                     the computer model of the observer form
//   [Soft FTP]pk7-rmob 7.1
//   [E]ann@example.org                  from the tools' configuration (may be empty)
std::string uploadText(const MonthCounts& month, const ObserverInfo& o, const Coordinates& where,
                       const StationExtras& extras) {
    std::string text(monthAbbreviation(month.month));
    for (int hour = 0; hour < 24; ++hour) text += "| " + twoDigits(hour) + "h";
    text += "|\r\n";
    for (std::size_t day = 0; day < month.days.size(); ++day) {
        text += " " + twoDigits(static_cast<int>(day) + 1) + "|";
        for (const auto& count : month.days[day]) text += uploadCell(count) + "|";
        text += "\r\n";
    }
    const auto line = [&text](std::string_view key, std::string_view value) {
        text += key;
        text += trimSpaces(value);
        text += "\r\n";
    };
    line("[Observer]",
         std::string(trimSpaces(o.firstName)) + " " + std::string(trimSpaces(o.name)));
    line("[Country]", o.country);
    line("[City]", o.city);
    line("[Longitude]", where.longitudeDms);
    line("[Latitude ]", where.latitudeDms);
    line("[Longitude GMAP]", gmapText(where.longitudeDegrees));
    line("[Latitude GMAP]", gmapText(where.latitudeDegrees));
    line("[Frequencies]", o.frequency);
    line("[Antenna]", o.antenna);
    line("[Azimut Antenna]", o.azimuth);
    line("[Elevation Antenna]", o.elevation);
    line("[Pre-Amplifier]", o.preamplifier);
    line("[Lowpass filter]", extras.lowpassFilter);
    line("[RF preamp]", extras.rfPreamp);
    line("[Receiver]", o.receiver);
    line("[Observing Method]", OBSERVING_METHOD);
    line("[Remarks]", o.remarks);
    line("[Soft FTP]", SOFT_FTP);
    line("[E]", extras.email);
    return text;
}

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path target = path.has_parent_path() ? path : fs::path(".") / path;
    if (int error = replaceFile(target, bytes, 0666, true))
        throw ToolError(path.string(), 0, std::string("cannot write it: ") + std::strerror(error));
}

}  // namespace pk7::tools
