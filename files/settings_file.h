// The settings file PK7.CFG: read at every configuration cycle, rewritten when a setting changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

// A stored window above this many reads cannot come from a calibration: it reads as 0, so the
// station calibrates again instead of sampling for minutes per point.
inline constexpr double MAX_STORED_SAMPLING_COUNT = 62000;

// What the file fills: the settings, and the trace's scanTimeKnown that they give.
struct LoadedSettings {
    Settings& settings;
    TraceState& trace;

    static LoadedSettings of(AppState& app) { return {app, app}; }
};

// Fills the settings and scanTimeKnown from the file. A missing file, or a number
// line holding no number, ends the program (IoFailure 2 or 106).
void loadSettings(const DriveC& drive, const LoadedSettings& parts);

// Rewrites the file with its ten lines from the settings in force.
void saveSettings(DriveC& drive, const Settings& settings);

// The same, but leaves a file that already holds exactly those lines as it is: for the steps
// that store what may have been stored a moment before.
void saveChangedSettings(DriveC& drive, const Settings& settings);

// Replaces the settings file by the single line `line` (the restarts: " " or "*").
void writeSingleLineSettings(DriveC& drive, std::string_view line);

// Replaces the settings file by an empty file (after the interface error).
void emptySettingsFile(DriveC& drive);

// `value` in 17 characters: sign or space, one digit, ".", ten digits, "E", the exponent's
// sign and two digits; the mantissa rounded to 11 significant digits by the twelfth.
std::string scientificText(double value);

}  // namespace pk7
