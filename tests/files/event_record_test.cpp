/*
 * These tests write echo events to an SQLite file through EventRecord and read them back through
 * EventReader, which opens the same file on its own. Storing fills in the id of an event, and that
 * id later decides between adding a row and updating one, so the tests keep the stored vector and
 * compare against it. Failures arrive as an empty result or false together with an error text, and
 * the tests check both. The rest covers the trimming of surplus events, the file layout, the
 * refusal of foreign files, locking and the conversion of times.
 */
#include "files/event_record.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

// Builds an event in which just the time, duration and hour count vary. The duration in points is
// cut to a whole number, so 0.5 s gives 0.5 / 0.078125 = 6.4, stored as 6. The id is left at its
// initial 0, which marks an event not yet stored.
EchoEvent sampleEvent(std::int64_t timeMs, double seconds, std::int64_t hourCount) {
    EchoEvent event;
    event.timeMs = timeMs;
    event.durationPoints = static_cast<std::int32_t>(seconds / 0.078125);
    event.durationSeconds = seconds;
    event.peak = 41;
    event.direction = EchoDirection::Low;
    event.referenceLevel = 132;
    event.highThreshold = 70;
    event.lowThreshold = 35;
    event.windowReads = 6255;
    event.pointSeconds = 0.078125;
    event.scan = 17;
    event.firstPoint = 200;
    event.countDay = "2004-03-09";
    event.countHour = 7;
    event.hourCount = hourCount;
    event.complete = true;
    event.snapshotBefore = 26;
    // The bytes include 0 and the values around 127 and 255, so a snapshot treated as text or as
    // signed numbers would not come back equal.
    event.snapshot = {0, 1, 127, 128, 254, 255};
    return event;
}

class EventRecordTest : public ::testing::Test {
  protected:
    test::TestDrive drive;
    // The path is taken from drive, so drive must stay declared above it: members are initialised
    // in the order of their declaration.
    std::filesystem::path file = drive.host("EVENTS.DB");

    std::unique_ptr<EventRecord> openRecord() {
        std::string error;
        auto record = EventRecord::open(file, error);
        EXPECT_TRUE(record) << error;
        return record;
    }
    std::unique_ptr<EventReader> openReader() {
        std::string error;
        auto reader = EventReader::open(file, error);
        EXPECT_TRUE(reader) << error;
        return reader;
    }
};

TEST_F(EventRecordTest, StoredEventsReadBackWholeAndUpdatesKeepTheirId) {
    auto record = openRecord();
    std::vector<EchoEvent> events = {sampleEvent(1000, 0.5, 1), sampleEvent(2000, 3.0, 2)};
    events[1].complete = false;
    events[1].direction = EchoDirection::High;
    std::string error;
    ASSERT_TRUE(record->store(events, error)) << error;
    ASSERT_NE(events[0].id, 0);
    // Ids grow in the order of storing, which selecting events after a given id relies on.
    ASSERT_GT(events[1].id, events[0].id);

    // The echo still running at the scan end is stored again, completed, under the same id.
    events[1].complete = true;
    events[1].durationSeconds = 4.5;
    events[1].snapshot.push_back(9);
    // The span covers the second event alone. Its id is no longer 0, so its row is updated and the
    // first event is left as it was.
    ASSERT_TRUE(record->store(std::span(events).subspan(1), error)) << error;

    auto reader = openReader();
    const auto first = reader->byId(events[0].id, error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(*first, events[0]);
    const auto second = reader->byId(events[1].id, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(*second, events[1]);
    EXPECT_FALSE(reader->byId(events[1].id + 10, error));
    // An unknown id gives no event but also no error text, which is how a caller tells it from a
    // failed read.
    EXPECT_TRUE(error.empty());
}

TEST_F(EventRecordTest, QueriesSelectByTimeDurationIdAndLimit) {
    auto record = openRecord();
    std::vector<EchoEvent> events;
    // Event i is at 1000 * i ms, lasts 0.25 * i seconds and has hour count i + 1, so the expected
    // times below can be worked out from i.
    for (int i = 0; i < 10; ++i) events.push_back(sampleEvent(1000 * i, 0.25 * i, i + 1));
    std::string error;
    ASSERT_TRUE(record->store(events, error)) << error;
    auto reader = openReader();

    auto timesOf = [&](const EventQuery& query) {
        std::vector<std::int64_t> times;
        const auto found = reader->query(query, error);
        EXPECT_TRUE(found) << error;
        if (found)
            for (const EchoEvent& event : *found) {
                // Snapshots are filled in only when the query asks for them, so an event must have
                // one exactly when withSnapshot is set.
                EXPECT_TRUE(event.snapshot.empty() != query.withSnapshot);
                times.push_back(event.timeMs);
            }
        return times;
    };
    struct Case {
        const char* what;
        EventQuery query;
        std::vector<std::int64_t> times;
    };
    EventQuery from3;
    from3.fromMs = 3000;
    from3.limit = 2;
    EventQuery window;
    window.fromMs = 2000;
    window.toMs = 5000;
    EventQuery longOnes;
    longOnes.minDurationSeconds = 1.5;
    longOnes.withSnapshot = true;
    EventQuery afterId;
    afterId.afterId = events[7].id;
    EventQuery lastTwo;
    lastTwo.limit = 2;
    lastTwo.newestFirst = true;
    // The start time and the minimum duration are inclusive: 1.5 s is met by event 6, at 6000. The
    // end time is exclusive, so 5000 is missing, and so is the event whose id is given. With
    // newestFirst the limit counts from the latest event, giving 9000 and then 8000.
    const Case cases[] = {
        {"since, bounded", from3, {3000, 4000}},
        {"half-open range", window, {2000, 3000, 4000}},
        {"minimum duration", longOnes, {6000, 7000, 8000, 9000}},
        {"after an id", afterId, {8000, 9000}},
        {"the newest", lastTwo, {9000, 8000}},
    };
    for (const Case& c : cases) EXPECT_EQ(timesOf(c.query), c.times) << c.what;

    // The range has the same half-open form as the query, so it holds 1000 and 2000 but not 3000.
    const auto range = reader->range(1000, 3000, error);
    ASSERT_TRUE(range) << error;
    EXPECT_EQ(range->size(), 2u);
    const auto since = reader->since(8000, 0, error);
    ASSERT_TRUE(since) << error;
    EXPECT_EQ(since->size(), 2u);
}

TEST_F(EventRecordTest, DropBeyondKeepsWhatTheHourlyFileCounts) {
    auto record = openRecord();
    std::vector<EchoEvent> events;
    for (int i = 1; i <= 5; ++i) events.push_back(sampleEvent(1000 * i, 1, i));
    events.push_back(sampleEvent(9000, 1, 9));
    events.back().countHour = 8;
    std::string error;
    ASSERT_TRUE(record->store(events, error)) << error;
    // Of hour 7 the counts 4 and 5 go, being above 3. The event of hour 8 has count 9 and stays,
    // because the limit applies to the named day and hour alone.
    ASSERT_TRUE(record->dropBeyond("2004-03-09", 7, 3, error)) << error;

    const auto left = openReader()->query({}, error);
    ASSERT_TRUE(left) << error;
    std::vector<std::int64_t> counts;
    for (const EchoEvent& event : *left) counts.push_back(event.hourCount);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 3, 9}));
    const auto last = record->last(error);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->hourCount, 9);
}

TEST_F(EventRecordTest, TheLayoutIsVersionedAndInWalMode) {
    // The record is closed again at once. Both the version number and WAL mode are kept in the
    // file itself, so a plain SQLite connection can read them afterwards.
    openRecord();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Returns the first column of the first row, or an empty string if the statement fails. The
    // text is copied before sqlite3_finalize, which ends the life of the pointer that SQLite
    // returned.
    auto single = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(single("PRAGMA user_version"), std::to_string(EVENT_SCHEMA_VERSION));
    EXPECT_EQ(single("PRAGMA journal_mode"), "wal");
    sqlite3_close(db);
}

TEST_F(EventRecordTest, FilesThatAreNotThisRecordAreRefusedAndLeftAsTheyAre) {
    struct Case {
        const char* what;
        std::string bytes;  // empty: made with sqlite below
        const char* sql;
    };
    // "SQLite format 3" is 15 bytes, one short of the 16-byte mark that opens an SQLite file. The
    // tables of another program carry version 0, and the last case has the right version and table
    // name but lacks the columns.
    const Case cases[] = {
        {"garbage", std::string(4096, 'x'), nullptr},
        {"a truncated header", "SQLite format 3", nullptr},
        {"another program's tables", "", "CREATE TABLE notes (text TEXT)"},
        {"a later layout", "", "PRAGMA user_version = 7"},
        {"this version, wrong table", "", "CREATE TABLE events (id); PRAGMA user_version = 1"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(file);
        if (c.sql) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else {
            drive.write("EVENTS.DB", c.bytes);
        }
        const std::string before = test::readHostFile(file);
        std::string error;
        EXPECT_FALSE(EventRecord::open(file, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // The text left by the record is cleared so that the next check proves that the reader
        // reports an error of its own.
        error.clear();
        EXPECT_FALSE(EventReader::open(file, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole contents of both
        // files.
        EXPECT_TRUE(test::readHostFile(file) == before) << c.what << ": the file was changed";
    }
}

TEST_F(EventRecordTest, ALockedDatabaseFailsAtOnceAndStoresNothing) {
    auto record = openRecord();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock straight away, without a write, so the store below
    // finds it held.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::vector<EchoEvent> events = {sampleEvent(1000, 1, 1)};
    std::string error;
    EXPECT_FALSE(record->store(events, error));
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    // A failed store must leave the id at 0. Otherwise the retry after the rollback would try to
    // update a row that does not exist.
    EXPECT_EQ(events[0].id, 0);

    // A reader still sees the last commit while the writer is held.
    EXPECT_TRUE(openReader()->query({}, error));

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(record->store(events, error)) << error;
    EXPECT_NE(events[0].id, 0);
}

TEST(EventTimes, CivilTimesAndTheirIsoText) {
    struct Case {
        int year, month, day, hour, minute, second, ms;
        std::int64_t timeMs;
        const char* text;
    };
    // The second and third cases are one millisecond apart, across the end of a leap day. The last
    // lies before 1970: -1000 ms must round down to the previous day, since rounding toward zero
    // would put it on 1 January.
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 0, "1970-01-01T00:00:00.000Z"},
        {2004, 2, 29, 23, 59, 59, 999, 1078099199999, "2004-02-29T23:59:59.999Z"},
        {2004, 3, 1, 0, 0, 0, 0, 1078099200000, "2004-03-01T00:00:00.000Z"},
        {2026, 12, 31, 12, 30, 5, 250, 1798720205250, "2026-12-31T12:30:05.250Z"},
        {1969, 12, 31, 23, 59, 59, 0, -1000, "1969-12-31T23:59:59.000Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(civilTimeMs(c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms), c.timeMs)
            << c.text;
        EXPECT_EQ(isoTimeText(c.timeMs), c.text);
    }
}

}  // namespace
}  // namespace pk7
