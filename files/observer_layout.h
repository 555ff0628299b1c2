// The line layout of OBSERVER.CFG shared by its writer and its readers: 40 lines, a fixed key
// on every odd line and the value below it. Header only, so the station tools read by it too.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "state/app_state.h"

namespace pk7::observer_layout {

inline constexpr std::size_t LINE_COUNT = 40;
inline constexpr std::string_view OBSERVING_METHOD = "Pelkor v 7.1 Software";

struct Entry {
    std::string_view key;              // the odd line
    std::string ObserverInfo::*value;  // the even line below it; null for the fixed method line
};

inline constexpr std::array<Entry, 20> ENTRIES = {{
    {"[FIRST NAME]", &ObserverInfo::firstName},
    {"[NAME]", &ObserverInfo::name},
    {"[COUNTRY]", &ObserverInfo::country},
    {"[CITY]", &ObserverInfo::city},
    {"[LONGITUDE Deg]", &ObserverInfo::longitudeDegrees},
    {"[LONGITUDE MN]", &ObserverInfo::longitudeMinutes},
    {"[LONGITUDE Sec]", &ObserverInfo::longitudeSeconds},
    {"[LONGITUDE +/-]", &ObserverInfo::longitudeSign},
    {"[LATITUDE Deg]", &ObserverInfo::latitudeDegrees},
    {"[LATITUDE MN]", &ObserverInfo::latitudeMinutes},
    {"[LATITUDE Sec]", &ObserverInfo::latitudeSeconds},
    {"[LATITUDE +/-]", &ObserverInfo::latitudeSign},
    {"[FREQUENCY]", &ObserverInfo::frequency},
    {"[ANTENNA]", &ObserverInfo::antenna},
    {"[AZIMUT Deg]", &ObserverInfo::azimuth},
    {"[ELEVATION Deg]", &ObserverInfo::elevation},
    {"[PRE-AMPLIFIER]", &ObserverInfo::preamplifier},
    {"[RECEIVER]", &ObserverInfo::receiver},
    {"[OBSERVING METHOD]", nullptr},
    {"[REMARKS]", &ObserverInfo::remarks},
}};

}  // namespace pk7::observer_layout
