// A time of the event record given from outside (the web pages' since=T), read as UT; pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pk7 {

// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.mmm]]" with an optional "Z" (a space may stand for the
// "T"): milliseconds since 1970-01-01. Nothing when malformed.
std::optional<std::int64_t> parseRecordTime(std::string_view text);

}  // namespace pk7
