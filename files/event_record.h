// The event record: one row per counted echo, in an SQLite database beside the count files
// (EVENTS_FILE). The station writes it (EventRecord, one transaction per scan end); the tools
// and the web pages read it on their own read-only connection (EventReader), never through
// the sampling thread. The count files never depend on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_c.h"

namespace pk7 {

// The folder is made in capitals, as the station's other data folders are named.
inline constexpr const char* EVENTS_DIR = "c:\\pelkorv7\\datas\\EVENTS";
inline constexpr const char* EVENTS_FILE = "c:\\pelkorv7\\datas\\EVENTS\\EVENTS.DB";

// PRAGMA user_version of the layout below; a database of another version is left untouched.
inline constexpr int EVENT_SCHEMA_VERSION = 1;

// The layout, as the station creates it (its text is the README's too):
//
//   CREATE TABLE events (
//     id INTEGER PRIMARY KEY,         -- numbered in the order the echoes were counted
//     time_ms INTEGER NOT NULL,       -- first point: station clock (UT), ms since 1970-01-01
//     duration_points INTEGER NOT NULL, -- points outside the band, first to last
//     duration_s REAL NOT NULL,       -- duration_points * point_s
//     peak INTEGER NOT NULL,          -- largest distance from the reference, in levels
//     direction TEXT NOT NULL,        -- 'high': at or below reference - high_threshold;
//                                     -- 'low': at or above reference + low_threshold
//     reference INTEGER NOT NULL,     -- reference level (mean of the scan before), 0..255
//     high_threshold INTEGER NOT NULL, low_threshold INTEGER NOT NULL,  -- margins in force
//     window_reads REAL NOT NULL,     -- the sampling window, in modem status reads
//     point_s REAL NOT NULL,          -- seconds per trace point
//     scan INTEGER NOT NULL,          -- the scan's number since the station started (1 first)
//     first_point INTEGER NOT NULL,   -- the first point's place in its scan, 0..254
//     count_day TEXT NOT NULL,        -- 'YYYY-MM-DD' of the hourly file that counts it
//     count_hour INTEGER NOT NULL,    -- the hour of that file, 0..23
//     hour_count INTEGER NOT NULL,    -- that hour's count with this echo
//     complete INTEGER NOT NULL,      -- 1 once the echo's end and the 2 s after it were seen
//     snapshot_before INTEGER NOT NULL, -- points of the snapshot before the first point
//     snapshot BLOB NOT NULL          -- the trace's levels, one byte a point, from 2 s
//   );                                --   before the first point to 2 s after the last
//   CREATE INDEX events_time ON events(time_ms, count_day, count_hour, duration_s);
//                                     -- covers the day statistics: no row is read
//   CREATE INDEX events_hour ON events(count_day, count_hour);
//   PRAGMA user_version = 1;
extern const char* const EVENT_SCHEMA_SQL;

enum class EchoDirection { High, Low };

// "high" or "low", the column's text.
std::string_view directionText(EchoDirection direction);

struct EchoEvent {
    std::int64_t id = 0;              // 0 until stored
    std::int64_t timeMs = 0;          // first point, ms since 1970-01-01 of the station clock
    std::int32_t durationPoints = 0;  // first to last point outside the band
    double durationSeconds = 0;
    std::int32_t peak = 0;  // levels from the reference, >= 0
    EchoDirection direction = EchoDirection::High;
    std::int32_t referenceLevel = 0;
    std::int32_t highThreshold = 0;
    std::int32_t lowThreshold = 0;
    double windowReads = 0;
    double pointSeconds = 0;
    std::int64_t scan = 0;
    std::int32_t firstPoint = 0;
    std::string countDay;  // YYYY-MM-DD
    std::int32_t countHour = 0;
    std::int64_t hourCount = 0;
    bool complete = false;
    std::int32_t snapshotBefore = 0;
    std::vector<std::uint8_t> snapshot;  // empty when read without it
    friend bool operator==(const EchoEvent&, const EchoEvent&) = default;
};

// The station's writing connection (WAL, synchronous=NORMAL). Every call returns false with the
// reason in `error` instead of throwing: the counts go on whatever the database does.
class EventRecord {
  public:
    ~EventRecord();
    EventRecord(const EventRecord&) = delete;
    EventRecord& operator=(const EventRecord&) = delete;

    // Opens or creates the database (its folder must exist); nothing when it cannot be opened,
    // is not a database of this layout (another user_version) or is damaged.
    static std::unique_ptr<EventRecord> open(const std::filesystem::path& file, std::string& error);

    // In one transaction: inserts the events with id 0 (their ids are set), updates the others.
    // On failure nothing is stored and no id is set; a locked database fails at once.
    bool store(std::span<EchoEvent> events, std::string& error);

    // Removes the events of (countDay, countHour) whose hour_count passes `storedCount`: the
    // hourly file is what counts, and a kill may have left events it never stored.
    bool dropBeyond(std::string_view countDay, int countHour, std::int64_t storedCount,
                    std::string& error);

    // The last stored event (without its snapshot), if any.
    std::optional<EchoEvent> last(std::string& error);

  private:
    struct Connection;
    explicit EventRecord(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

// What a reader asks for: events whose first point lies in [fromMs, toMs), whose duration is
// at least minDurationSeconds and whose id passes afterId, oldest first, at most `limit`.
struct EventQuery {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    std::optional<double> minDurationSeconds;
    std::optional<std::int64_t> afterId;
    std::size_t limit = 0;  // 0: no limit
    bool withSnapshot = false;
    bool newestFirst = false;  // the last `limit` events, still in the list newest first
};

// A read-only connection of its own: usable from any thread but one at a time, never blocks
// the station (WAL readers see the last committed scan).
class EventReader {
  public:
    ~EventReader();
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // Nothing when the file is missing, not a database or of another layout.
    static std::unique_ptr<EventReader> open(const std::filesystem::path& file, std::string& error);

    // Nothing on a read failure (error says why).
    std::optional<std::vector<EchoEvent>> query(const EventQuery& query, std::string& error);
    // Events since `fromMs`, oldest first, at most `limit` (0: all).
    std::optional<std::vector<EchoEvent>> since(std::int64_t fromMs, std::size_t limit,
                                                std::string& error);
    // Events of [fromMs, toMs), oldest first.
    std::optional<std::vector<EchoEvent>> range(std::int64_t fromMs, std::int64_t toMs,
                                                std::string& error);
    // Each event of the query, oldest first, without building the list (a year of events).
    bool forEach(const EventQuery& query, const std::function<void(const EchoEvent&)>& visit,
                 std::string& error);
    // The day, hour, duration and time of each event of the query, oldest first, from the
    // time index alone (a year of statistics reads no row). The day's text lives for the call.
    struct Summary {
        std::int64_t timeMs = 0;
        std::string_view countDay;
        std::int32_t countHour = 0;
        double durationSeconds = 0;
    };
    bool forEachSummary(const EventQuery& query, const std::function<void(const Summary&)>& visit,
                        std::string& error);
    // One event with its snapshot; nothing when there is no such id (error empty) or on failure.
    std::optional<EchoEvent> byId(std::int64_t id, std::string& error);

  private:
    struct Connection;
    explicit EventReader(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

// The rows others are given (pk7-events export, the web page's events): every field but the
// snapshot, in the order of the columns, times as ISO-8601 UT. One list of columns, so the CSV
// and the JSON never disagree.
std::string eventCsvHeader();
std::string eventCsvRow(const EchoEvent& event);
// {"id":1,"time":"2004-01-05T14:03:07.250Z",...}
std::string eventJson(const EchoEvent& event);
// [row,row,...] with a line end after each row.
std::string eventsJson(std::span<const EchoEvent> events);

// The host path of the station's event record on `drive`.
std::filesystem::path eventRecordPath(const DriveC& drive);

// Milliseconds since 1970-01-01 of a civil date and time (proleptic Gregorian, no zone).
std::int64_t civilTimeMs(int year, int month, int day, int hour, int minute, int second,
                         int millisecond);

// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string isoTimeText(std::int64_t timeMs);

}  // namespace pk7
