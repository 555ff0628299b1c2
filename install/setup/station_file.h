// The station file of pk7-setup: "key value" lines that stand for the language screen, the
// port dialog and the observer form of a first start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/app_state.h"

namespace pk7::setup {

struct StationFile {
    std::string language;   // "GB" or "FR"
    std::string port;       // "COM1".."COM4"
    ObserverInfo observer;  // as the observer form stores it (code page 437, " " when left empty)
    std::optional<std::string> http;  // "[ADDR:]PORT" for the http line of host.conf; none: kept
};

struct ParsedStationFile {
    std::optional<StationFile> station;
    std::string error;  // "FILE:LINE: reason" (line 0 for what no line holds) when refused
};

// Blank lines and lines starting with "#" are skipped; every key once; language, port, name,
// country, city, longitude and latitude are required.
ParsedStationFile parseStationFile(std::string_view text, std::string_view fileName);

// The host configuration `conf` with its http option set to `value`: the first http line is
// replaced, later ones dropped, every other line kept as it was; appended when there is none.
std::string hostConfigWithHttp(std::string_view conf, std::string_view value);

}  // namespace pk7::setup
