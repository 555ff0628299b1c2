// The station file of pk7-setup: "key value" lines that stand for the language screen, the
// port dialog and the observer form of a first start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.h"

namespace pk7::setup {

struct StationFile {
    std::string language;   // "GB" or "FR"
    std::string port;       // "COM1".."COM4"
    ObserverInfo observer;  // as the observer form stores it (code page 437, " " when left empty)
    // The thresholds (0..MAX_THRESHOLD) and the save interval in minutes (0: every echo, 15,
    // 30, 60) when given; none: a new station's defaults, an existing station's own.
    std::optional<int> highThreshold;
    std::optional<int> lowThreshold;
    std::optional<int> saveEveryMinutes;
    // "[ADDR:]PORT" as given, and its line: checked, but not written to host.conf, which every
    // station of the user reads; the station's own start line takes it.
    std::optional<std::string> http;
    int httpLine = 0;
};

struct ParsedStationFile {
    std::optional<StationFile> station;
    // Every refusal, in line order, as "FILE:LINE: reason" (line 0 for what no line holds).
    std::vector<std::string> errors;
};

// Blank lines and lines starting with "#" are skipped; every key once; language, port, name,
// country, city, longitude and latitude are required. Every bad line is reported.
ParsedStationFile parseStationFile(std::string_view text, std::string_view fileName);

}  // namespace pk7::setup
