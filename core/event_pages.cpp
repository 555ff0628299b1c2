/*
 * Answers /events.json by turning the page arguments into a query, running it through a source and
 * formatting the events as JSON. offerEventPages builds that source over a reader state shared by
 * the closures, so the state lives as long as the board keeps the page.
 */
#include "core/event_pages.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>

#include "files/event_record.h"
#include "files/record_time.h"

namespace pk7 {

namespace {

constexpr const char* JSON_TYPE = "application/json";
constexpr const char* TEXT_TYPE = "text/plain; charset=utf-8";

// Nine digits at most keep the value from overflowing. Zero, signs and spaces are refused, but a
// number that is too large is cut: "5000" gives 1000.
std::optional<std::size_t> parseLimit(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (value == 0) return std::nullopt;
    return std::min(value, EVENTS_PAGE_MAX_LIMIT);
}

// The reader of the record, opened at the first request that finds the file, and again after a
// failed read (the file replaced, a damaged page).
struct RecordReader {
    std::mutex lock;
    std::filesystem::path file;
    std::unique_ptr<EventReader> reader;
};

}  // namespace

ExtraPage eventsPage(const PageArguments& arguments, const EventSource& source) {
    EventQuery query;
    query.limit = EVENTS_PAGE_DEFAULT_LIMIT;
    bool since = false;
    // Unknown names are ignored, and of a repeated name the last value counts.
    for (const auto& [name, value] : arguments) {
        if (name == "since") {
            query.fromMs = parseRecordTime(value);
            if (!query.fromMs)
                return {400, TEXT_TYPE,
                        "since takes a UT time: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS[.mmm]Z\n"};
            since = true;
        } else if (name == "limit") {
            const auto limit = parseLimit(value);
            if (!limit) return {400, TEXT_TYPE, "limit takes a whole number from 1 to 1000\n"};
            query.limit = *limit;
        }
    }
    // Without since the last N events are wanted, so the query runs backwards and the result is
    // reversed below: of events 1 to 500 with limit 100 it fetches 500 down to 401, and the page
    // lists 401 to 500.
    query.newestFirst = !since;
    std::string error;
    auto events = source(query, error);
    if (!events) return {503, TEXT_TYPE, "the event record cannot be read: " + error + "\n"};
    if (query.newestFirst) std::reverse(events->begin(), events->end());
    return {200, JSON_TYPE, eventsJson(*events)};
}

void offerEventPages(Machine& pc) {
    if (!pc.board || !pc.drive) return;
    auto state = std::make_shared<RecordReader>();
    // Worked out once here, so the closure needs no reference to pc.
    state->file = eventRecordPath(*pc.drive);
    const EventSource source = [state](
                                   const EventQuery& query,
                                   std::string& error) -> std::optional<std::vector<EchoEvent>> {
        // Held for the whole request, so one request at a time opens, uses or drops the shared
        // reader.
        std::lock_guard hold(state->lock);
        if (!state->reader) {
            std::error_code ec;
            // A station without its record yet (or with it off) has no events, which is no fault.
            if (!std::filesystem::exists(state->file, ec)) return std::vector<EchoEvent>{};
            state->reader = EventReader::open(state->file, error);
            if (!state->reader) return std::nullopt;
        }
        auto events = state->reader->query(query, error);
        if (!events) state->reader.reset();
        return events;
    };
    pc.board->providePage("/events.json", [source](const PageArguments& arguments) {
        return eventsPage(arguments, source);
    });
}

}  // namespace pk7
