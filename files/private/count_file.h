// The layout shared by the hourly (24 lines) and ten-minute (144 lines) count files: line i is
// i, ";" and the count of hour or slot i, or "?" when none is known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drive_c.h"

namespace pk7::count_file {

inline constexpr int HOURLY_LINES = 24;
inline constexpr int TEN_MINUTE_LINES = 144;
// Carried-over lines are cut to this many characters.
inline constexpr std::size_t CARRIED_LINE_LENGTH = 10;

// `lineCount` lines "i;?".
std::string unknownCounts(int lineCount);

// Rewrites the file with `lineCount` lines: line `index` becomes index;count, every other
// line is carried over (cut to 10 characters), a missing or empty one becomes "i;?". The file
// must exist (IoFailure 2 otherwise).
void rewriteCount(DriveC& drive, std::string_view dosPath, int lineCount, int index,
                  std::int16_t count);

}  // namespace pk7::count_file
