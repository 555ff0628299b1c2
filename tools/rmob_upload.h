// The month's upload file for the RMOB network, <Code>_MMYYYYrmob.TXT, from the month's
// counts and the station description.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_state.h"
#include "tools/readers.h"
#include "tools/text_encoding.h"

namespace pk7::tools {

// What the upload's station block takes from outside the observer file (the tools'
// configuration); empty values give empty lines.
struct StationExtras {
    std::string code;           // the observer's code in the file name; empty: from the name
    std::string lowpassFilter;  // [Lowpass filter]
    std::string rfPreamp;       // [RF preamp]
    std::string email;          // [E]
};

// A coordinate of the observer file in decimal degrees, east-positive and north-positive.
struct Coordinates {
    double longitudeDegrees = 0;
    double latitudeDegrees = 0;
    // The same place as the network writes it: "001d5430 E", "047d5410 N".
    std::string longitudeDms;
    std::string latitudeDms;
};

// From the degrees, minutes, seconds and signs of the observer file (longitude "-" East and
// "+" West, latitude "+" North and "-" South), in decimal degrees and in the network's
// degrees-minutes-seconds form; ToolError naming `observerFile` and the line of
// a value that is no coordinate.
Coordinates gmapCoordinates(const ObserverInfo& observer, std::string_view observerFile);

// Decimal degrees with five decimals ("4.83667", "-45.75000"); never "-0.00000".
std::string gmapText(double degrees);

// The cell of one hour, four characters, a count centred as in the station's report ("??? "
// for no count; a count of five digits or more is kept whole).
std::string uploadCell(const std::optional<int>& count);

// The observer's code for the file name: `extras.code`, else the observer's name with every
// character but letters, digits and "-" turned into "_". ToolError when nothing is left.
std::string observerCode(const ObserverInfo& observer, const StationExtras& extras,
                         std::string_view observerFile);

// "<Code>_MMYYYYrmob.TXT".
std::string uploadFileName(std::string_view code, int year, int month);

// The whole upload file; the station block in `encoding` (the rest is ASCII).
std::string uploadText(const MonthCounts& month, const ObserverInfo& observer,
                       const Coordinates& where, const StationExtras& extras,
                       TextEncoding encoding = TextEncoding::Cp1252);

// "RMOB-YYMM.DAT".
std::string datFileName(int year, int month);

// The month's counts one hour a line, for generators that read the network's DAT files.
std::string datText(const MonthCounts& month);

// Replaces `path` atomically: a temporary file beside it, written, flushed to the disk and
// renamed into place; ToolError naming the file when any step fails (the old file stays).
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pk7::tools
