/*
 * Keeps the echo events in an SQLite file, reads them back and gives them as CSV or JSON.
 * EventRecord is the writing side: it creates or checks the layout when opened, then stores each
 * batch of events in one transaction. EventReader opens the same file read only and streams rows
 * through eachRow to a callback; its list queries are built on that. Both sides share the column
 * list, so the schema, COLUMNS, eventOfRow and bindEvent must change together. The time functions
 * at the end convert between civil dates and milliseconds from 1970, in UT.
 */
#include "files/event_record.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/json_text.h"

namespace pk7 {

// `id` is SQLite's row number, so inserting NULL there makes SQLite choose one above the highest
// present. The index events_time holds all four columns forEachSummary selects, so it can answer
// without visiting the table and its snapshots; events_hour serves the deletion in dropBeyond. The
// version is set last, inside the transaction that open wraps around this text, so a layout and
// its version appear together.
const char* const EVENT_SCHEMA_SQL = R"(CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  time_ms INTEGER NOT NULL,
  duration_points INTEGER NOT NULL,
  duration_s REAL NOT NULL,
  peak INTEGER NOT NULL,
  direction TEXT NOT NULL CHECK (direction IN ('high', 'low')),
  reference INTEGER NOT NULL,
  high_threshold INTEGER NOT NULL,
  low_threshold INTEGER NOT NULL,
  window_reads REAL NOT NULL,
  point_s REAL NOT NULL,
  scan INTEGER NOT NULL,
  first_point INTEGER NOT NULL,
  count_day TEXT NOT NULL,
  count_hour INTEGER NOT NULL,
  hour_count INTEGER NOT NULL,
  complete INTEGER NOT NULL,
  snapshot_before INTEGER NOT NULL,
  snapshot BLOB NOT NULL
);
CREATE INDEX events_time ON events(time_ms, count_day, count_hour, duration_s);
CREATE INDEX events_hour ON events(count_day, count_hour);
PRAGMA user_version = 1;
)";

// These are the two words the CHECK on `direction` accepts. They are literals, so the view stays
// valid for the whole run, which bindEvent relies on.
std::string_view directionText(EchoDirection direction) {
    return direction == EchoDirection::High ? "high" : "low";
}

namespace {

// The order fixes the numbers used in eventOfRow: id is column 0, snapshot_before column 17. A
// query that wants the snapshot appends it as column 18.
constexpr const char* COLUMNS =
    "id, time_ms, duration_points, duration_s, peak, direction, reference, high_threshold, "
    "low_threshold, window_reads, point_s, scan, first_point, count_day, count_hour, "
    "hour_count, complete, snapshot_before";

// Call it straight after the failing call, because SQLite keeps only the latest error of a
// connection. The handle is null when SQLite could not allocate it.
std::string sqliteError(sqlite3* db, std::string_view what) {
    return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// A prepared statement, finalised with its scope.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql) {
        // A failed prepare leaves null, which the bool conversion reports; each user must test it
        // before stepping.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    // Finalising null does nothing, so a failed prepare needs no special case.
    ~Statement() { sqlite3_finalize(statement_); }
    // A copy would finalise the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

  private:
    sqlite3_stmt* statement_ = nullptr;
};

// Runs every statement of `sql` in turn and stops at the first that fails; what ran before it is
// undone only if a transaction is open and the caller rolls it back.
bool execute(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    // SQLite allocated the message, so it must be given back to SQLite; null is allowed.
    sqlite3_free(message);
    return false;
}

// SQLite keeps this number in the file's header, and it reads 0 in a new, empty file.
std::optional<int> userVersion(sqlite3* db, std::string& error) {
    Statement statement(db, "PRAGMA user_version");
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
        error = sqliteError(db, "cannot read the layout version");
        return std::nullopt;
    }
    return sqlite3_column_int(statement.get(), 0);
}

// Whether the file holds this layout: a damaged file fails here, not halfway through a scan.
bool checkLayout(sqlite3* db, std::string& error) {
    const std::optional<int> version = userVersion(db, error);
    if (!version) return false;
    if (*version != EVENT_SCHEMA_VERSION) {
        error = "layout version " + std::to_string(*version) + ", this station writes " +
                std::to_string(EVENT_SCHEMA_VERSION);
        return false;
    }
    // The statement is prepared but not stepped: preparing alone resolves the table and each name
    // in COLUMNS, so a layout lacking one of them fails without a row being read.
    Statement statement(db, std::string("SELECT ") + COLUMNS + " FROM events LIMIT 0");
    if (!statement) {
        error = sqliteError(db, "not the events layout");
        return false;
    }
    return true;
}

// The row must come from a SELECT that begins with COLUMNS, and `withSnapshot` may be true only
// when snapshot follows them. Texts and blob are copied, so the event remains valid after the next
// step.
EchoEvent eventOfRow(sqlite3_stmt* row, bool withSnapshot) {
    EchoEvent event;
    event.id = sqlite3_column_int64(row, 0);
    event.timeMs = sqlite3_column_int64(row, 1);
    event.durationPoints = sqlite3_column_int(row, 2);
    event.durationSeconds = sqlite3_column_double(row, 3);
    event.peak = sqlite3_column_int(row, 4);
    const unsigned char* direction = sqlite3_column_text(row, 5);
    // Whatever is not "low", a NULL included, reads as High.
    event.direction =
        direction && std::string_view(reinterpret_cast<const char*>(direction)) == "low"
            ? EchoDirection::Low
            : EchoDirection::High;
    event.referenceLevel = sqlite3_column_int(row, 6);
    event.highThreshold = sqlite3_column_int(row, 7);
    event.lowThreshold = sqlite3_column_int(row, 8);
    event.windowReads = sqlite3_column_double(row, 9);
    event.pointSeconds = sqlite3_column_double(row, 10);
    event.scan = sqlite3_column_int64(row, 11);
    event.firstPoint = sqlite3_column_int(row, 12);
    const unsigned char* day = sqlite3_column_text(row, 13);
    event.countDay = day ? reinterpret_cast<const char*>(day) : "";
    event.countHour = sqlite3_column_int(row, 14);
    event.hourCount = sqlite3_column_int64(row, 15);
    event.complete = sqlite3_column_int(row, 16) != 0;
    event.snapshotBefore = sqlite3_column_int(row, 17);
    if (withSnapshot) {
        // SQLite gives a null pointer for an empty blob, so an empty snapshot simply stays empty.
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 18));
        const int size = sqlite3_column_bytes(row, 18);
        if (bytes && size > 0) event.snapshot.assign(bytes, bytes + size);
    }
    return event;
}

}  // namespace

// One database handle with the two statements that are kept between stores, owned by a single
// EventRecord.
struct EventRecord::Connection {
    sqlite3* db = nullptr;
    // The writer's statements, prepared at its first store: a scan end binds and steps only.
    std::unique_ptr<Statement> insert;
    std::unique_ptr<Statement> update;
    // Members are destroyed after this body, so the statements are finalised by hand first; left
    // until later, they would keep the connection half open past the close. The close is also
    // needed after a failed open, which usually still leaves a handle.
    ~Connection() {
        insert.reset();
        update.reset();
        sqlite3_close_v2(db);
    }
};

EventRecord::EventRecord(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
// Defined here, where Connection is complete: its unique_ptr could not delete an incomplete type.
EventRecord::~EventRecord() = default;

// Gives null and a reason in `error` on failure; the connection closes itself on each early
// return.
std::unique_ptr<EventRecord> EventRecord::open(const std::filesystem::path& file,
                                               std::string& error) {
    auto connection = std::make_unique<Connection>();
    // The file is created when missing, and a path that is a symbolic link is refused.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(file.c_str(), &connection->db, flags, nullptr) != SQLITE_OK) {
        error = sqliteError(connection->db, "cannot open");
        return nullptr;
    }
    sqlite3* db = connection->db;
    // A reader or another writer holding the file never makes the station wait.
    sqlite3_busy_timeout(db, 0);
    const std::optional<int> version = userVersion(db, error);
    if (!version) return nullptr;
    // Version 0 alone does not prove the file is new, since other programs may leave it at 0 too;
    // the count of schema entries decides.
    if (*version == 0) {
        // A new file, or one whose creation a kill cut short: the layout goes in whole or not.
        Statement tables(db, "SELECT count(*) FROM sqlite_master");
        if (!tables || sqlite3_step(tables.get()) != SQLITE_ROW) {
            error = sqliteError(db, "cannot read");
            return nullptr;
        }
        // Refused before anything is written to it.
        if (sqlite3_column_int(tables.get(), 0) != 0) {
            error = "not an event record (tables of another program, layout version 0)";
            return nullptr;
        }
        // In SQLite, creating tables and setting user_version both belong to the transaction. A
        // stop before COMMIT therefore leaves version 0 and no tables, and the next open starts
        // over.
        const std::string create = std::string("BEGIN IMMEDIATE;") + EVENT_SCHEMA_SQL + "COMMIT;";
        if (!execute(db, create.c_str(), error)) {
            execute(db, "ROLLBACK", error);
            error = sqliteError(db, "cannot create the layout");
            return nullptr;
        }
    }
    // This covers the layout just created as well as one found, so both take the same path from
    // here.
    if (!checkLayout(db, error)) return nullptr;
    // Only our own file is switched to WAL: a foreign one is left byte for byte.
    if (!execute(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", error)) return nullptr;
    return std::unique_ptr<EventRecord>(new EventRecord(std::move(connection)));
}

namespace {

// The event's values into the insert's or the update's places 1 to 18; they stay valid while
// `event` does.
void bindEvent(sqlite3_stmt* s, const EchoEvent& event) {
    // Place n takes the value that eventOfRow reads from column n: time_ms is 1 in both, snapshot
    // 18. The id, column 0, is left to the caller.
    const std::string_view direction = directionText(event.direction);
    sqlite3_bind_int64(s, 1, event.timeMs);
    sqlite3_bind_int(s, 2, event.durationPoints);
    sqlite3_bind_double(s, 3, event.durationSeconds);
    sqlite3_bind_int(s, 4, event.peak);
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, here and for the day and the
    // snapshot. The bindings must be cleared or replaced before the event goes away.
    sqlite3_bind_text(s, 5, direction.data(), static_cast<int>(direction.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 6, event.referenceLevel);
    sqlite3_bind_int(s, 7, event.highThreshold);
    sqlite3_bind_int(s, 8, event.lowThreshold);
    sqlite3_bind_double(s, 9, event.windowReads);
    sqlite3_bind_double(s, 10, event.pointSeconds);
    sqlite3_bind_int64(s, 11, event.scan);
    sqlite3_bind_int(s, 12, event.firstPoint);
    sqlite3_bind_text(s, 13, event.countDay.data(), static_cast<int>(event.countDay.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int(s, 14, event.countHour);
    sqlite3_bind_int64(s, 15, event.hourCount);
    sqlite3_bind_int(s, 16, event.complete ? 1 : 0);
    sqlite3_bind_int(s, 17, event.snapshotBefore);
    // A zero-length blob, not NULL, for an empty snapshot.
    static const std::uint8_t none = 0;
    // An empty vector may give a null data pointer, and SQLite would bind that as NULL, which the
    // NOT NULL column refuses. Any valid address with length 0 gives the empty blob.
    sqlite3_bind_blob(s, 18, event.snapshot.empty() ? &none : event.snapshot.data(),
                      static_cast<int>(event.snapshot.size()), SQLITE_STATIC);
}

}  // namespace

// All events go in or none does. An event with id 0 is inserted; one with an id replaces its row.
// With ids 0, 7, 0 the first and third are inserted and row 7 is rewritten, and the new ids reach
// the caller's events only after the commit.
bool EventRecord::store(std::span<EchoEvent> events, std::string& error) {
    if (events.empty()) return true;
    sqlite3* db = connection_->db;
    // IMMEDIATE takes the write lock at once. If another connection holds it, the call fails here,
    // with nothing to undo, rather than halfway through the batch.
    if (!execute(db, "BEGIN IMMEDIATE", error)) return false;
    // Prepared on first use, and again if an earlier attempt failed. NULL stands in the id's
    // place, so the first "?" is time_ms, as bindEvent expects.
    if (!connection_->insert || !*connection_->insert)
        connection_->insert = std::make_unique<Statement>(
            db, std::string("INSERT INTO events (") + COLUMNS +
                    ", snapshot) VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?)");
    // Places 1 to 18 match the insert's, so bindEvent serves both; place 19 is the row to change.
    if (!connection_->update || !*connection_->update)
        connection_->update = std::make_unique<Statement>(
            db,
            "UPDATE events SET time_ms = ?1, duration_points = ?2, duration_s = ?3, "
            "peak = ?4, direction = ?5, reference = ?6, high_threshold = ?7, "
            "low_threshold = ?8, window_reads = ?9, point_s = ?10, scan = ?11, "
            "first_point = ?12, count_day = ?13, count_hour = ?14, hour_count = ?15, "
            "complete = ?16, snapshot_before = ?17, snapshot = ?18 WHERE id = ?19");
    const Statement& insert = *connection_->insert;
    const Statement& update = *connection_->update;
    // New ids wait here until the commit, since a rollback would make them worthless.
    std::vector<std::int64_t> ids(events.size(), 0);
    bool ok = insert && update;
    for (std::size_t i = 0; ok && i < events.size(); ++i) {
        const EchoEvent& event = events[i];
        sqlite3_stmt* s = event.id == 0 ? insert.get() : update.get();
        // SQLite refuses new values on a statement that has been stepped and not reset.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        bindEvent(s, event);
        if (event.id != 0) sqlite3_bind_int64(s, 19, event.id);
        ok = sqlite3_step(s) == SQLITE_DONE;
        // Taken before the next insert, which would replace it.
        if (ok && event.id == 0) ids[i] = sqlite3_last_insert_rowid(db);
    }
    // Read before the resets and the rollback, which may change the connection's latest error.
    if (!ok) error = sqliteError(db, "cannot store the scan's events");
    // Kept statements are reset and let go of this scan's values before they are freed.
    for (const Statement* kept : {&insert, &update}) {
        // A statement that failed to prepare has nothing to reset.
        if (!*kept) continue;
        sqlite3_reset(kept->get());
        sqlite3_clear_bindings(kept->get());
    }
    if (!ok) {
        std::string ignored;
        // The rollback's own message is dropped, so the caller learns the first cause.
        execute(db, "ROLLBACK", ignored);
        return false;
    }
    // A commit refused because the file is busy leaves the transaction open. Without the rollback,
    // the next store could not begin a new one.
    if (!execute(db, "COMMIT", error)) {
        std::string ignored;
        execute(db, "ROLLBACK", ignored);
        return false;
    }
    // After a failed store these events still have id 0, so storing them again inserts them and
    // does not look for rows that were undone.
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].id == 0) events[i].id = ids[i];
    return true;
}

// Removes the events of one hour whose number within it exceeds `storedCount`: with 3, events 4
// and 5 go while 1 to 3 stay. `countDay` must be written as the stored count_day is. Finding
// nothing to remove is a success.
bool EventRecord::dropBeyond(std::string_view countDay, int countHour, std::int64_t storedCount,
                             std::string& error) {
    sqlite3* db = connection_->db;
    Statement statement(db,
                        "DELETE FROM events WHERE count_day = ? AND count_hour = ? AND "
                        "hour_count > ?");
    if (!statement) {
        error = sqliteError(db, "cannot prepare");
        return false;
    }
    sqlite3_bind_text(statement.get(), 1, countDay.data(), static_cast<int>(countDay.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int(statement.get(), 2, countHour);
    sqlite3_bind_int64(statement.get(), 3, storedCount);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        error = sqliteError(db, "cannot remove uncounted events");
        return false;
    }
    return true;
}

// The last by id, so the latest inserted, even if another event has a later time. The snapshot is
// left empty.
std::optional<EchoEvent> EventRecord::last(std::string& error) {
    sqlite3* db = connection_->db;
    Statement statement(db,
                        std::string("SELECT ") + COLUMNS + " FROM events ORDER BY id DESC LIMIT 1");
    if (!statement) {
        error = sqliteError(db, "cannot prepare");
        return std::nullopt;
    }
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) return eventOfRow(statement.get(), false);
    // An empty table also gives nothing but leaves `error` as it was; clear it before the call to
    // tell the two apart.
    if (step != SQLITE_DONE) error = sqliteError(db, "cannot read the last event");
    return std::nullopt;
}

// The reader keeps no statements between calls, so closing the handle is all there is to do.
struct EventReader::Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

EventReader::EventReader(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}
EventReader::~EventReader() = default;

std::unique_ptr<EventReader> EventReader::open(const std::filesystem::path& file,
                                               std::string& error) {
    auto connection = std::make_unique<Connection>();
    // Read only: a missing file is an error and is not created. NOMUTEX drops SQLite's own locking
    // of the connection, so one reader must not be used by two threads at once.
    if (sqlite3_open_v2(file.c_str(), &connection->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = sqliteError(connection->db, "cannot open");
        return nullptr;
    }
    // The station's commits are short; a reader may wait a moment for one.
    sqlite3_busy_timeout(connection->db, 2000);
    if (!checkLayout(connection->db, error)) return nullptr;
    return std::unique_ptr<EventReader>(new EventReader(std::move(connection)));
}

// Holds every matching event in memory; forEach handles them one at a time. If reading fails
// partway, the rows already gathered are dropped.
std::optional<std::vector<EchoEvent>> EventReader::query(const EventQuery& query,
                                                         std::string& error) {
    std::vector<EchoEvent> events;
    if (!forEach(
            query, [&events](const EchoEvent& event) { events.push_back(event); }, error))
        return std::nullopt;
    return events;
}

namespace {

// The conditions, order and limit of `query` after "FROM events"; bindQuery gives their values.
std::string querySql(const EventQuery& query, bool newestFirst) {
    // A condition that is true for each row, so every later one can start with AND.
    std::string sql = " WHERE 1";
    if (query.fromMs) sql += " AND time_ms >= :from";
    // The end is excluded while the start is included, so two ranges that meet share no event.
    if (query.toMs) sql += " AND time_ms < :to";
    if (query.minDurationSeconds) sql += " AND duration_s >= :min";
    if (query.afterId) sql += " AND id > :after";
    // The id settles the order of events with the same millisecond, which keeps a limited list
    // repeatable.
    sql += newestFirst ? " ORDER BY time_ms DESC, id DESC" : " ORDER BY time_ms, id";
    // The limit applies after the ordering: 10 with newest first gives the ten latest. Zero means
    // no limit.
    if (query.limit > 0) sql += " LIMIT :limit";
    return sql;
}

// Its tests must mirror those of querySql. A parameter left unbound is NULL, and a comparison with
// NULL matches no row.
void bindQuery(sqlite3_stmt* s, const EventQuery& query) {
    auto bind64 = [s](const char* name, std::int64_t value) {
        sqlite3_bind_int64(s, sqlite3_bind_parameter_index(s, name), value);
    };
    if (query.fromMs) bind64(":from", *query.fromMs);
    if (query.toMs) bind64(":to", *query.toMs);
    if (query.minDurationSeconds)
        sqlite3_bind_double(s, sqlite3_bind_parameter_index(s, ":min"), *query.minDurationSeconds);
    if (query.afterId) bind64(":after", *query.afterId);
    if (query.limit > 0) bind64(":limit", static_cast<std::int64_t>(query.limit));
}

// Runs `sql` with the values of `query`, `row` taking each row in turn.
bool eachRow(sqlite3* db, const std::string& sql, const EventQuery& query,
             const std::function<void(sqlite3_stmt*)>& row, std::string& error) {
    // A fresh statement for each run, finalised on every way out, so no read stays open on the
    // file afterwards.
    Statement statement(db, sql);
    if (!statement) {
        error = sqliteError(db, "cannot prepare");
        return false;
    }
    sqlite3_stmt* s = statement.get();
    bindQuery(s, query);
    for (;;) {
        const int step = sqlite3_step(s);
        if (step == SQLITE_DONE) return true;
        if (step != SQLITE_ROW) {
            // Rows handed over before the failure have already been acted on; the caller must
            // treat them as incomplete.
            error = sqliteError(db, "cannot read the events");
            return false;
        }
        row(s);
    }
}

}  // namespace

bool EventReader::forEach(const EventQuery& query,
                          const std::function<void(const EchoEvent&)>& visit, std::string& error) {
    // The snapshot is read only on request. Placed right after COLUMNS, it becomes column 18,
    // where eventOfRow looks for it.
    const std::string sql = std::string("SELECT ") + COLUMNS +
                            (query.withSnapshot ? ", snapshot" : "") + " FROM events" +
                            querySql(query, query.newestFirst);
    // eachRow finishes before this returns, so the callback may hold `query` and `visit` by
    // reference.
    return eachRow(
        connection_->db, sql, query,
        [&](sqlite3_stmt* s) { visit(eventOfRow(s, query.withSnapshot)); }, error);
}

// A `limit` of 0 gives all events from `fromMs` on.
std::optional<std::vector<EchoEvent>> EventReader::since(std::int64_t fromMs, std::size_t limit,
                                                         std::string& error) {
    EventQuery asked;
    asked.fromMs = fromMs;
    asked.limit = limit;
    return query(asked, error);
}

// An event at exactly `toMs` is left out, so a day runs from its midnight to the next one.
std::optional<std::vector<EchoEvent>> EventReader::range(std::int64_t fromMs, std::int64_t toMs,
                                                         std::string& error) {
    EventQuery asked;
    asked.fromMs = fromMs;
    asked.toMs = toMs;
    return query(asked, error);
}

// Reads four columns and not whole events, for passes over many rows. The order is oldest first
// whatever `query.newestFirst` says.
bool EventReader::forEachSummary(const EventQuery& query,
                                 const std::function<void(const Summary&)>& visit,
                                 std::string& error) {
    const std::string sql =
        "SELECT time_ms, count_day, count_hour, duration_s FROM events" + querySql(query, false);
    return eachRow(
        connection_->db, sql, query,
        [&](sqlite3_stmt* s) {
            Summary summary;
            summary.timeMs = sqlite3_column_int64(s, 0);
            const unsigned char* day = sqlite3_column_text(s, 1);
            // The view points into SQLite's row and is valid only during `visit`; copy it to keep
            // it.
            summary.countDay =
                day ? std::string_view(reinterpret_cast<const char*>(day),
                                       static_cast<std::size_t>(sqlite3_column_bytes(s, 1)))
                    : std::string_view();
            summary.countHour = sqlite3_column_int(s, 2);
            summary.durationSeconds = sqlite3_column_double(s, 3);
            visit(summary);
        },
        error);
}

// Unlike last, this brings the snapshot. An unknown id gives nothing and leaves `error` untouched.
std::optional<EchoEvent> EventReader::byId(std::int64_t id, std::string& error) {
    sqlite3* db = connection_->db;
    Statement statement(db,
                        std::string("SELECT ") + COLUMNS + ", snapshot FROM events WHERE id = ?");
    if (!statement) {
        error = sqliteError(db, "cannot prepare");
        return std::nullopt;
    }
    sqlite3_bind_int64(statement.get(), 1, id);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_ROW) return eventOfRow(statement.get(), true);
    if (step != SQLITE_DONE) error = sqliteError(db, "cannot read the event");
    return std::nullopt;
}

namespace {

// Six significant digits, trailing zeros dropped: 0.39 gives "0.39" and 1234567 gives
// "1.23457e+06". The rounding is in the text only; the record keeps the full value.
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Decides only whether JSON quotes the value; CSV treats both kinds alike.
enum class ColumnKind { Number, Text };

struct Column {
    const char* name;
    ColumnKind kind;
    std::string (*value)(const EchoEvent&);
};

// The one list behind the CSV header, the CSV rows and the JSON objects below: a change of entry
// or order reaches all three together, so names and values cannot drift apart.
constexpr Column COLUMNS_GIVEN[] = {
    {"id", ColumnKind::Number, [](const EchoEvent& e) { return std::to_string(e.id); }},
    {"time", ColumnKind::Text, [](const EchoEvent& e) { return isoTimeText(e.timeMs); }},
    {"duration_points", ColumnKind::Number,
     [](const EchoEvent& e) { return std::to_string(e.durationPoints); }},
    {"duration_s", ColumnKind::Number,
     [](const EchoEvent& e) { return numberText(e.durationSeconds); }},
    {"peak", ColumnKind::Number, [](const EchoEvent& e) { return std::to_string(e.peak); }},
    {"direction", ColumnKind::Text,
     [](const EchoEvent& e) { return std::string(directionText(e.direction)); }},
    {"reference", ColumnKind::Number,
     [](const EchoEvent& e) { return std::to_string(e.referenceLevel); }},
    {"high_threshold", ColumnKind::Number,
     [](const EchoEvent& e) { return std::to_string(e.highThreshold); }},
    {"low_threshold", ColumnKind::Number,
     [](const EchoEvent& e) { return std::to_string(e.lowThreshold); }},
    {"window_reads", ColumnKind::Number,
     [](const EchoEvent& e) { return numberText(e.windowReads); }},
    {"point_s", ColumnKind::Number, [](const EchoEvent& e) { return numberText(e.pointSeconds); }},
    {"scan", ColumnKind::Number, [](const EchoEvent& e) { return std::to_string(e.scan); }},
    {"first_point", ColumnKind::Number,
     [](const EchoEvent& e) { return std::to_string(e.firstPoint); }},
    {"count_day", ColumnKind::Text, [](const EchoEvent& e) { return e.countDay; }},
    {"count_hour", ColumnKind::Number,
     [](const EchoEvent& e) { return std::to_string(e.countHour); }},
    {"hour_count", ColumnKind::Number,
     [](const EchoEvent& e) { return std::to_string(e.hourCount); }},
    {"complete", ColumnKind::Number,
     [](const EchoEvent& e) { return std::string(e.complete ? "1" : "0"); }},
};

// The texts are the station's own (digits, dates, two words): nothing in them needs quoting
// but a day read from a foreign file might, so quotes and control bytes are escaped anyway, and
// any byte outside ASCII, whose code is not known.
std::string jsonText(const std::string& text) {
    return jsonString(text, HighBytes::Escape);
}

// Quotes are added only where a comma, quote or line end needs them, and an inner quote is
// doubled: a"b becomes "a""b".
std::string csvText(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string eventCsvHeader() {
    std::string line;
    for (const Column& column : COLUMNS_GIVEN) {
        if (!line.empty()) line += ',';
        line += column.name;
    }
    return line + "\r\n";
}

std::string eventCsvRow(const EchoEvent& event) {
    std::string line;
    bool first = true;
    for (const Column& column : COLUMNS_GIVEN) {
        // A flag tells the first column, so the commas do not depend on a value having any text.
        if (!first) line += ',';
        first = false;
        line += csvText(column.value(event));
    }
    return line + "\r\n";
}

std::string eventJson(const EchoEvent& event) {
    std::string object = "{";
    for (const Column& column : COLUMNS_GIVEN) {
        // A length of 1 means only the opening brace is there, so no comma is due yet.
        if (object.size() > 1) object += ',';
        object += '"';
        object += column.name;
        object += "\":";
        const std::string value = column.value(event);
        object += column.kind == ColumnKind::Text ? jsonText(value) : value;
    }
    return object + "}";
}

std::string eventsJson(std::span<const EchoEvent> events) {
    std::string out = "[";
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The separator goes before each row, so the last one has no comma after it. No events
        // gives "[", a line end and "]".
        out += i == 0 ? "\n" : ",\n";
        out += eventJson(events[i]);
    }
    return out + "\n]\n";
}

std::filesystem::path eventRecordPath(const DriveC& drive) {
    return drive.resolve(EVENTS_FILE);
}

// Nothing is range checked; the caller must pass a real date and time. 2004-01-05 at midnight
// counts 12422 days, which gives 1073260800000.
std::int64_t civilTimeMs(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // Days from 1970-01-01 of a Gregorian date (the era-based civil calendar count).
    const int y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so the shift by 399 makes years before 0 round down: -1
    // falls in era -1, not 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before.
    const int monthFromMarch = month > 2 ? month - 3 : month + 9;
    // The first term is the number of days before the month: 0 for March, 31 for April, 61 for
    // May.
    const int dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + millisecond;
}

// The inverse of civilTimeMs, by the same eras and years from March. Day 12422 becomes 731890
// after the shift: era 5, day 1405 of it, year 3, day 310 of that year, month 10 from March, so
// 2004-01-05.
std::string isoTimeText(std::int64_t timeMs) {
    // Rounds down for times before 1970 too: -1 ms is day -1 with 86399999 ms, printed as
    // 1969-12-31T23:59:59.999Z.
    std::int64_t days = timeMs >= 0 ? timeMs / 86400000 : -((-timeMs + 86399999) / 86400000);
    const std::int64_t msOfDay = timeMs - days * 86400000;
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing by 365. Without the last term, day 146096, the end
    // of an era, would give year 400 where 399 is the highest.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day,
                  static_cast<int>(msOfDay / 3600000), static_cast<int>(msOfDay / 60000 % 60),
                  static_cast<int>(msOfDay / 1000 % 60), static_cast<int>(msOfDay % 1000));
    return text;
}

}  // namespace pk7
