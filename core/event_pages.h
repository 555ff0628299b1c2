// The web pages' events: /events.json from the event record, read on the web server's thread
// through a read-only connection of its own, never through the program's state.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/event_record.h"
#include "platform/machine.h"

namespace pk7 {

inline constexpr std::size_t EVENTS_PAGE_DEFAULT_LIMIT = 100;
inline constexpr std::size_t EVENTS_PAGE_MAX_LIMIT = 1000;

// Reads the record for a query; nothing, with the reason, when it cannot.
using EventSource =
    std::function<std::optional<std::vector<EchoEvent>>(const EventQuery&, std::string& error)>;

// /events.json?since=T&limit=N: the events from T (a record time, UT) oldest first, or without
// `since` the last N, still oldest first; N 1 to 1000, 100 unless given. 400 for a malformed
// argument, 503 when the record cannot be read.
ExtraPage eventsPage(const PageArguments& arguments, const EventSource& source);

// Adds /events.json to the board's pages, reading the record of `pc`'s drive C.
void offerEventPages(Machine& pc);

}  // namespace pk7
