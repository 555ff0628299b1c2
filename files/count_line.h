// What a line "i;count" of the hourly or the ten-minute count file holds: shared by the count
// files' reader and writer and by whoever checks what they read.
#pragma once

#include <string_view>

#include "state/app_state.h"

namespace pk7::count_file {

// What a line of a count file holds for its hour or slot.
struct Stored {
    enum class Kind {
        Unknown,     // "?", an empty count, or no line at all
        Count,       // a plain non-negative decimal
        Unreadable,  // anything else: a figure the station cannot know the size of
    };
    Kind kind = Kind::Unknown;
    EchoCount count = 0;
};

// A plain decimal (spaces around it allowed) that fits an EchoCount.
Stored storedCountOf(std::string_view line);

}  // namespace pk7::count_file
