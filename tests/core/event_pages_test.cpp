// /events.json: its arguments, its rows (the record's, as the export writes them), served by
// the web server from the record's own read-only connection.
#include "core/event_pages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files/event_record.h"
#include "files/record_time.h"
#include "platform/live/http_server.h"
#include "tests/support/http_client.h"
#include "tests/support/test_drive.h"
#include "web/station_pages.h"

namespace pk7 {
namespace {

using Json = nlohmann::json;

// Checks the events page in three steps: eventsPage called directly with a made-up source,
// parseRecordTime on its own, then the page fetched over HTTP from a record on a temporary drive.
// The events all come from this builder, where only the time, the hour count and the direction
// vary, odd counts being High and even ones Low. In the HTTP test the station and event pages are
// offered to the board before the server starts, and the first request is made before the record
// exists, so the same running server must then find the record once it is created and filled.
EchoEvent eventAt(std::int64_t timeMs, int hourCount) {
    EchoEvent e;
    e.timeMs = timeMs;
    e.durationPoints = 3;
    e.pointSeconds = 33 / 256.0;
    e.durationSeconds = 3 * e.pointSeconds;
    e.peak = 81;
    e.direction = hourCount % 2 ? EchoDirection::High : EchoDirection::Low;
    e.referenceLevel = 131;
    e.highThreshold = 70;
    e.lowThreshold = 60;
    e.windowReads = 647.5;
    e.scan = 4;
    e.firstPoint = 17;
    e.countDay = "2004-01-05";
    e.countHour = 14;
    e.hourCount = hourCount;
    e.complete = true;
    e.snapshotBefore = 1;
    e.snapshot = {130, 50, 40, 45, 131};
    return e;
}

TEST(EventsPage, Arguments) {
    struct Case {
        const char* name;
        PageArguments arguments;
        unsigned status;
        std::size_t limit;
        std::optional<std::int64_t> fromMs;
    };
    const std::int64_t day = civilTimeMs(2004, 1, 5, 0, 0, 0, 0);
    // In the rows with status 400 the limit and fromMs are placeholders, as the loop leaves before
    // comparing them. The timed row is 14 * 3600 + 1 = 50401 s after midnight, plus 250 ms: day +
    // 50401250.
    const Case cases[] = {
        {"none: the last 100", {}, 200, 100, std::nullopt},
        {"since a day", {{"since", "2004-01-05"}}, 200, 100, day},
        {"since a time",
         {{"since", "2004-01-05T14:00:01.250Z"}, {"limit", "7"}},
         200,
         7,
         day + (14 * 3600 + 1) * 1000 + 250},
        {"limit bounded", {{"limit", "5000"}}, 200, 1000, std::nullopt},
        {"limit 0", {{"limit", "0"}}, 400, 0, std::nullopt},
        {"limit not a number", {{"limit", "-3"}}, 400, 0, std::nullopt},
        {"since not a time", {{"since", "yesterday"}}, 400, 0, std::nullopt},
        {"others ignored", {{"t", "12345"}}, 200, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty unless the page calls the source, which is how a refused argument is shown
        // to be refused before any query.
        std::optional<EventQuery> asked;
        const EventSource source = [&](const EventQuery& q, std::string&) {
            asked = q;
            // Newest first when the last ones are asked for, as the reader gives them.
            return std::optional<std::vector<EchoEvent>>(
                q.newestFirst ? std::vector<EchoEvent>{eventAt(2000, 2), eventAt(1000, 1)}
                              : std::vector<EchoEvent>{eventAt(1000, 1), eventAt(2000, 2)});
        };
        const ExtraPage page = eventsPage(c.arguments, source);
        EXPECT_EQ(page.status, c.status) << page.body;
        if (c.status != 200) {
            EXPECT_FALSE(asked);
            continue;
        }
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->limit, c.limit);
        EXPECT_EQ(asked->fromMs, c.fromMs);
        // Without a start time the limit must keep the latest events, so they are asked for newest
        // first; with one, reading goes forward from it.
        EXPECT_EQ(asked->newestFirst, !c.fromMs);
        EXPECT_FALSE(asked->withSnapshot);
        EXPECT_EQ(page.contentType, "application/json");
        const Json rows = Json::parse(page.body);
        ASSERT_EQ(rows.size(), 2u);
        // The rows go out oldest first in both cases, so the page has to turn round a newest-first
        // answer. Comparing the times as text works because their fields have fixed widths and run
        // from year to millisecond.
        EXPECT_LT(rows[0].at("time").get<std::string>(), rows[1].at("time").get<std::string>());
    }
    // A source fails by returning nullopt with its reason in error; the page answers 503 and
    // passes the reason on in the body.
    const ExtraPage failed = eventsPage({}, [](const EventQuery&, std::string& error) {
        error = "database disk image is malformed";
        return std::optional<std::vector<EchoEvent>>();
    });
    EXPECT_EQ(failed.status, 503u);
    EXPECT_NE(failed.body.find("malformed"), std::string::npos);
}

TEST(EventsPage, RecordTimes) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    const std::int64_t day = civilTimeMs(2004, 2, 29, 0, 0, 0, 0);
    // 29 February exists in 2004 but not in 2003. Seconds may be left out but minutes may not once
    // an hour is given, and a fraction of one digit is refused. For 23:59 the sum is 1439 minutes,
    // 86340000 ms after midnight.
    const Case cases[] = {
        {"2004-02-29", day},
        {"2004-02-29T23:59", day + (23 * 60 + 59) * 60000},
        {"2004-02-29 23:59:58", day + ((23 * 60 + 59) * 60 + 58) * 1000},
        {"2004-02-29T00:00:00.001Z", day + 1},
        {"2003-02-29", std::nullopt},
        {"2004-13-01", std::nullopt},
        {"2004-02-29T24:00", std::nullopt},
        {"2004-02-29T10", std::nullopt},
        {"2004-02-29T10:00:00.1", std::nullopt},
        {"2004-2-29", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRecordTime(c.text), c.ms) << c.text;
}

TEST(EventsPage, ServedFromTheRecordOnItsOwnConnection) {
    test::TestDrive disk;
    DriveC drive(disk.root());
    Machine pc;
    pc.drive = &drive;
    StationBoard board;
    pc.board = &board;
    offerStationPages(board);
    offerEventPages(pc);
    std::string error;
    // Port 0 lets the system pick a free port, so the requests below ask the server which one it
    // got.
    auto server = HttpServer::start(HttpEndpoint{"127.0.0.1", 0}, board, error);
    ASSERT_TRUE(server) << error;

    // No record yet (a new station, or events off): no events, no fault.
    auto reply = test::httpGet(server->port(), "/events.json");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(Json::parse(reply.body).empty()) << reply.body;

    drive.makeDirectory(EVENTS_DIR);
    auto record = EventRecord::open(eventRecordPath(drive), error);
    ASSERT_TRUE(record) << error;
    std::vector<EchoEvent> events;
    const std::int64_t start = civilTimeMs(2004, 1, 5, 14, 0, 0, 0);
    // One event a minute from 14:00 to 14:29, with hour counts 1 to 30.
    for (int i = 0; i < 30; ++i) events.push_back(eventAt(start + i * 60000, i + 1));
    ASSERT_TRUE(record->store(events, error)) << error;

    reply = test::httpGet(server->port(), "/events.json?limit=20");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    std::vector<EchoEvent> last20(events.end() - 20, events.end());
    // The page asks for events without their snapshots, so these are emptied before the bodies are
    // compared byte for byte.
    for (auto& e : last20) e.snapshot.clear();
    EXPECT_EQ(reply.body, eventsJson(last20));

    reply = test::httpGet(server->port(), "/events.json?since=2004-01-05T14:25:00Z");
    const Json rows = Json::parse(reply.body);
    // The start time is inclusive: 14:25 to 14:29 makes five rows, the last with hour count 30.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].at("time"), "2004-01-05T14:25:00.000Z");
    EXPECT_EQ(rows[4].at("hour_count"), 30);

    EXPECT_EQ(test::httpGet(server->port(), "/events.json?limit=x").status, 400);
    // The page fetches the rows itself.
    EXPECT_NE(test::httpGet(server->port(), "/").body.find("events.json?limit=20"),
              std::string::npos);
}

}  // namespace
}  // namespace pk7
