// The layout of the monthly report RMOBMMYY.txt shared by its writer and the station tools that
// read it: the header (month, then the 24 hour columns), 31 day rows, then the station block of
// one key and its value a line. Header only, so the tools read by it too.
#pragma once

#include <array>
#include <string_view>

namespace pk7::report_layout {

inline constexpr std::array<std::string_view, 12> MONTH_ABBREVIATIONS = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

inline constexpr std::string_view HOUR_COLUMNS =
    "| 00h| 01h| 02h| 03h| 04h| 05h| 06h| 07h| 08h| 09h| 10h| 11h| 12h| 13h| 14h| 15h| 16h| 17h|"
    " 18h| 19h| 20h| 21h| 22h| 23h|";

inline constexpr std::size_t DAY_ROWS = 31;

// The keys of the station block, in order, each followed on its line by its value.
inline constexpr std::array<std::string_view, 15> BLOCK_KEYS = {
    "[OBSERVER]",       "[COUNTRY]",           "[CITY]",
    "[LONGITUDE]",      "[LONGITUDE +/-]",     "[LATITUDE Deg]",
    "[LATITUDE +/-]",   "[FREQUENCY]",         "[ANTENNA]",
    "[AZIMUT ANTENNA]", "[ELEVATION ANTENNA]", "[PRE-AMPLIFIER]",
    "[RECEIVER]",       "[OBSERVING METHOD]",  "[REMARKS]"};

}  // namespace pk7::report_layout
