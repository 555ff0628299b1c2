// The layout shared by the hourly (24 lines) and ten-minute (144 lines) count files: line i is
// i, ";" and the count of hour or slot i, or "?" when none is known.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/count_line.h"
#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7::count_file {

inline constexpr int HOURLY_LINES = 24;
inline constexpr int TEN_MINUTE_LINES = 144;

// `lineCount` lines "i;?".
std::string unknownCounts(int lineCount);

// The count the line `index` of the file holds, to be continued from (0 when none is known).
// A figure that cannot be read stops the station (IoFailure 106 naming the file and the line)
// rather than being counted over from 0 and overwritten with a smaller one.
EchoCount continuedCount(const DriveC& drive, std::string_view dosPath, int lineCount, int index);

// What a rewrite does with a larger count already stored in its line.
enum class Larger {
    Kept,      // every count write: no write lowers what the file holds
    Replaced,  // the reset command alone, which clears the counts on purpose
};

// Rewrites the file with `lineCount` lines: line `index` becomes index;count, every other
// line is carried over as read, a missing or empty one becomes "i;?". With Larger::Kept a
// stored figure that cannot be read stops the write (IoFailure 106). The file must exist
// (IoFailure 2 otherwise).
void rewriteCount(DriveC& drive, std::string_view dosPath, int lineCount, int index,
                  EchoCount count, Larger larger = Larger::Kept);

}  // namespace pk7::count_file
