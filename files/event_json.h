// One event of the record as JSON: the row that `pk7-events export --format json`, the web
// page's /events.json and the MQTT event message all give. Layout of one row (one line):
//   {"id":12,"time":"2004-01-05T14:00:01.234Z","duration_points":3,"duration_s":0.39,
//    "peak":40,"direction":"high","reference":130,"high_threshold":70,"low_threshold":70,
//    "window_reads":6255,"point_s":0.13,"scan":4,"first_point":17,"count_day":"2004-01-05",
//    "count_hour":14,"hour_count":3,"complete":true}
// The snapshot is never part of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/event_record.h"

namespace pk7 {

// The row of one event, no line end.
std::string eventJson(const EchoEvent& event);
// "[\n" then the rows, one a line, separated by ",", then "]\n" ("[]\n" for none).
std::string eventListJson(std::span<const EchoEvent> events);

// A time of the record from outside: "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.mmm]]" with an
// optional "Z" (a space may stand for the "T"), read as UT. Nothing when malformed.
std::optional<std::int64_t> parseRecordTime(std::string_view text);

}  // namespace pk7
