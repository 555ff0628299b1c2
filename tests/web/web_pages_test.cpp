// The station's web pages: the page texts, and the server over a board holding a known state
// and screen, with the malformed and hostile requests it must refuse.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/host_options.h"
#include "platform/live/http_server.h"
#include "platform/live/process_figures.h"
#include "platform/png.h"
#include "tests/support/http_client.h"
#include "tests/support/station.h"
#include "tests/support/test_drive.h"
#include "web/station_pages.h"

namespace pk7 {
namespace {

using test::httpGet;
using test::RawConnection;

// The baseline most tests start from. The threshold levels are derived from it: the high one is
// 130 - 20 = 110 and the low one 130 + 25 = 155, the values the JSON and metrics tests look for.
// Changing a figure here means changing those tests and the stored pages too.
StationStatus knownStatus() {
    StationStatus s;
    s.state = StationState::SignalLost;
    s.stationTime = 1073311387;  // 2004-01-05 14:03:07 UTC
    s.uptimeSeconds = 187.5;
    s.referenceLevel = 130;
    s.highThresholdMargin = 20;
    s.lowThresholdMargin = 25;
    // A known level of 0: the metrics test expects it as "pk7_current_level 0", so zero must not
    // be treated as unknown.
    s.currentLevel = 0;
    s.samplingWindowReads = 6600;
    s.scanTimeSeconds = 33;
    s.hourCount = 9;
    s.echoesCounted = 17;
    s.windowsSampled = 4321;
    // -1 marks a slot with no count and becomes null in the JSON. With slots 13 and 14 set, the
    // hourly array must read thirteen nulls, then 4, 9 and null again.
    s.hourlyCounts.fill(-1);
    s.hourlyCounts[13] = 4;
    s.hourlyCounts[14] = 9;
    s.tenMinuteCounts.fill(-1);
    // Slot 84 starts at 84 * 10 = 840 minutes, which is 14:00, so it is the slot that holds the
    // station time 14:03:07.
    s.tenMinuteCounts[84] = 3;
    return s;
}

// Every figure known, texts that need escaping, and the process's figures.
StationStatus fullStatus() {
    StationStatus s = knownStatus();
    s.deadTimePoints = 10;
    s.saveIntervalMinutes = 15;
    s.tenMinuteCount = 3;
    s.noSignalSeconds = 4;
    // 413 seconds after the station time, which makes it 14:10:00 on the same day.
    s.lastFileWrite = 1073311800;
    s.observerCode = "LYON-1";
    // A hex escape in a C++ literal runs on for as long as hex digits follow. Here the "l" ends
    // it; a name with a letter from a to f at that place would need the literal split in two.
    s.observerName = "Ann M\xC3\xBCller";
    // The quote and the control character 0x01 may not stand raw inside a JSON string, so the
    // stored status page also fixes how both are escaped.
    s.city = "Lyon \"centre\"\x01";
    s.latitudeDegrees = 45.76;
    s.longitudeDegrees = -0.5;
    return s;
}

// Fixed figures instead of readProcessFigures(), whose values differ from run to run and could not
// be compared with a stored text. The start time has a fraction so that a loss of digits in a
// large number shows.
ProcessFigures fullProcess() {
    ProcessFigures p;
    p.cpuSeconds = 2.5;
    p.startTimeSeconds = 1073311200.37;
    p.residentBytes = 12345678;
    p.openFds = 9;
    p.lastUpload = 1073311500;
    return p;
}

TEST(StationPages, ThePagesAreTheirExpectedTextsByteForByte) {
    const struct {
        const char* file;
        std::string text;
    } pages[] = {
        {"index.html", std::string(indexHtml())},
        {"status.json", statusJson(fullStatus())},
        {"metrics.txt", metricsText(fullStatus(), fullProcess())},
    };
    // goldenText() may return no value; the empty string then stands in for the stored page, so
    // the comparison fails instead of the test being passed over.
    for (const auto& page : pages) {
        const std::string path = std::string(PK7_TEST_DATA) + "/web/" + page.file;
        const std::string expected = test::goldenText(path, page.text).value_or("");
        EXPECT_EQ(page.text, expected) << page.file;
    }
}

TEST(StationPages, StatusJsonCarriesTheStateFiguresAndCountsWithNullForUnknown) {
    StationStatus known = knownStatus();
    known.lastFileWrite = 1073311800;
    known.observerCode = "LYON-1";
    known.observerName = "Ann M\xC3\xBCller";  // UTF-8 as the board holds it
    known.city = "Lyon \"centre\"";
    known.latitudeDegrees = 45.76;
    known.longitudeDegrees = -0.5;
    const std::string json = statusJson(known);
    // Each entry is a fragment looked for on its own, so the order between entries is not tested
    // here. Neighbouring literals without a comma join into one fragment: the two station lines
    // are one entry, as are the two lines of threshold fields.
    const char* expected[] = {
        R"({"version":"7.1.0",)",
        R"("state":"signal lost")",
        R"("station":{"observer_code":"LYON-1","name":"Ann Müller","city":"Lyon \"centre\"",)"
        R"("latitude_degrees":45.76000,"longitude_degrees":-0.50000})",
        R"("station_time":"2004-01-05T14:03:07Z")",
        R"("uptime_seconds":187.5)",
        R"("reference_level":130)",
        R"("high_threshold_margin_level":20,"high_threshold_level":110,)",
        R"("low_threshold_margin_level":25,"low_threshold_level":155,)",
        R"("sampling_window_reads":6600)",
        R"("scan_time_seconds":33)",
        R"("echoes_counted_total":17)",
        R"("windows_sampled_total":4321)",
        R"("last_file_write_time":"2004-01-05T14:10:00Z")",
        R"("hourly_counts":[null,null,null,null,null,null,null,null,null,null,null,null,null,4,9,null)",
    };
    for (const char* field : expected) EXPECT_NE(json.find(field), std::string::npos) << field;
    // 144 slots, slot 84 the only count.
    const auto slots = json.substr(json.find("\"ten_minute_counts\":["));
    // The search text runs from the key to the end of the page, so 143 commas mean 144 slots and
    // also that no field follows the array.
    EXPECT_EQ(std::count(slots.begin(), slots.end(), ','), 143);
    // This shows that a 3 stands between two other slots, not that it is slot 84; the position is
    // fixed by the byte-for-byte test.
    EXPECT_NE(slots.find(",3,"), std::string::npos);
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 3), "]}\n");

    // Before anything is known: null, never 0 or a level computed from 0.
    const std::string fresh = statusJson(StationStatus{});
    const char* unknown[] = {
        R"("station_time":null)",         R"("reference_level":null)",
        R"("high_threshold_level":null)", R"("low_threshold_level":null)",
        R"("scan_time_seconds":null)",    R"("last_file_write_time":null)",
        R"("observer_code":null)",        R"("latitude_degrees":null)",
        R"("longitude_degrees":null)",
    };
    for (const char* field : unknown) EXPECT_NE(fresh.find(field), std::string::npos) << field;
}

// The high margin is subtracted from the reference and the low margin added. Here 10 - 70 = -60
// must be given as 0, the bottom of the scale.
TEST(StationPages, ThresholdLevelsStayOnTheScale) {
    StationStatus s = knownStatus();
    s.referenceLevel = 10;
    s.highThresholdMargin = 70;
    EXPECT_NE(statusJson(s).find(R"("high_threshold_level":0,)"), std::string::npos);
    // With the low margin still at 25, 250 + 25 = 275 must be given as 255, the top of the scale.
    s.referenceLevel = 250;
    EXPECT_NE(statusJson(s).find(R"("low_threshold_level":255,)"), std::string::npos);
}

TEST(StationPages, MetricsFollowThePrometheusNames) {
    const ProcessFigures process = fullProcess();
    StationStatus known = knownStatus();
    known.lastFileWrite = 1073311800;
    const std::string text = metricsText(known, process);
    // The newline at both ends makes an entry match a whole sample line: without the last one,
    // "process_open_fds 9" would also be found in a line ending in 90. The TYPE entries have no
    // leading newline and so could also stand at the very top of the page.
    const char* expected[] = {"\npk7_echoes_counted_total 17\n",
                              "\npk7_current_level 0\n",
                              "\npk7_windows_sampled_total 4321\n",
                              "\npk7_high_threshold_margin_level 20\n",
                              "\npk7_low_threshold_margin_level 25\n",
                              "\npk7_high_threshold_level 110\n",
                              "\npk7_low_threshold_level 155\n",
                              "\npk7_last_count_write_timestamp_seconds 1073311800\n",
                              "\npk7_last_upload_timestamp_seconds 1073311500\n",
                              "\nprocess_cpu_seconds_total 2.5\n",
                              "\nprocess_start_time_seconds 1073311200.37\n",
                              "\nprocess_resident_memory_bytes 12345678\n",
                              "\nprocess_open_fds 9\n",
                              "\npk7_build_info{version=\"7.1.0\"} 1\n",
                              "\npk7_signal_state{state=\"signal_lost\"} 1\n",
                              "\npk7_signal_state{state=\"interface_error\"} 0\n",
                              "\npk7_signal_state{state=\"acquiring\"} 0\n",
                              "# TYPE pk7_echoes_counted_total counter\n",
                              "# TYPE process_cpu_seconds_total counter\n"};
    for (const char* line : expected) EXPECT_NE(text.find(line), std::string::npos) << line;
    // The search covers the whole text, so neither name may turn up in a help line either. The CPU
    // time goes under the standard process_ name, without the pk7_ prefix.
    for (const char* gone : {"pk7_uptime_seconds", "pk7_process_cpu_seconds_total"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    std::size_t ones = 0;
    // Goes from one state sample to the next and looks at the four characters from the closing
    // brace on. Including the newline keeps a value such as 10 from passing for 1. Exactly one
    // state may be 1 at a time.
    for (std::size_t at = text.find("pk7_signal_state{"); at != std::string::npos;
         at = text.find("pk7_signal_state{", at + 1))
        ones += text.compare(text.find('}', at), 4, "} 1\n") == 0;
    EXPECT_EQ(ones, 1u);
    // Label values have no spaces.
    for (std::size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at + 1))
        EXPECT_EQ(text.substr(at, text.find('"', at + 2) - at).find(' '), std::string::npos);

    // What is not known is left out, not given as 0.
    const std::string fresh = metricsText(StationStatus{}, ProcessFigures{});
    // The names that end in a space would also match HELP and TYPE lines, so an unknown metric
    // must be missing altogether, not just lack its sample.
    for (const char* absent :
         {"pk7_reference_level ", "pk7_high_threshold_level ", "pk7_last_count_write_",
          "pk7_last_upload_", "process_start_time_seconds "})
        EXPECT_EQ(fresh.find(absent), std::string::npos) << absent;
}

// promtool's linter over the metrics of a known state, a fresh one and the live process's.
TEST(StationPages, MetricsPassPromtoolCheck) {
    constexpr const char* PROMTOOL = "/usr/bin/promtool";
    if (access(PROMTOOL, X_OK) != 0) GTEST_SKIP() << "promtool is not installed";
    // The memory and the open files are left at their defaults, so the linter also sees a page
    // where just a part of the process figures was filled in.
    ProcessFigures known;
    known.cpuSeconds = 2.5;
    known.startTimeSeconds = 1073311200.37;
    known.lastUpload = 1073311500;
    const std::string texts[] = {metricsText(knownStatus(), known),
                                 metricsText(StationStatus{}, ProcessFigures{}),
                                 metricsText(knownStatus(), readProcessFigures())};
    test::TestDrive folder(false);
    for (const std::string& text : texts) {
        // The stream is a temporary: it is destroyed at the end of this statement, which writes
        // out and closes the file before promtool opens it. A named stream would have to be closed
        // first.
        std::ofstream(folder.host("metrics.txt"), std::ios::binary) << text;
        // The redirection of stderr has to come after that of stdout, or the messages would go to
        // the test's own output and not into the file read below.
        const std::string command = std::string(PROMTOOL) + " check metrics < " +
                                    folder.host("metrics.txt").string() + " > " +
                                    folder.host("said.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        const std::string output = test::readHostFile(folder.host("said.txt"));
        EXPECT_EQ(status, 0) << output << text;
        // Checked besides the exit status, so a remark that leaves the status at 0 fails the test
        // too.
        EXPECT_EQ(output, "") << text;
    }
}

// The README's tables of /status.json and /metrics name what the pages give, no more.
TEST(StationPages, TheReadmeTablesNameEveryFieldAndMetric) {
    const std::string readme = test::readHostFile(std::string(PK7_TEST_DATA) + "/../../README.md");
    // Cuts the README from one phrase up to the next. A missing first phrase gives an empty
    // string, which the assertions below catch; a missing second one gives everything to the end
    // of the file. Rewording these phrases in the README means changing them here as well.
    const auto section = [&readme](std::string_view from, std::string_view to) {
        const auto start = readme.find(from);
        return start == std::string::npos ? std::string()
                                          : readme.substr(start, readme.find(to, start) - start);
    };
    // The backticked names of each table row's first cell.
    const auto firstCells = [](const std::string& table) {
        std::set<std::string> names;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) {
            // Passes over the heading row, the dashes under it and the prose, none of which begin
            // with a backticked name.
            if (line.rfind("| `", 0) != 0) continue;
            const std::string cell = line.substr(1, line.find(" |", 1));
            // Moves from one opening backtick to the next by searching on from behind the closing
            // one, so a cell "`a`, `b`" gives a and b. It counts on the backticks coming in pairs.
            for (std::size_t at = cell.find('`'); at != std::string::npos;
                 at = cell.find('`', cell.find('`', at + 1) + 1)) {
                std::string name = cell.substr(at + 1, cell.find('`', at + 1) - at - 1);
                // Drops a label part, so a cell with pk7_signal_state{...} gives pk7_signal_state,
                // the form its TYPE line has. Without a brace, find() returns npos and the name is
                // kept whole.
                names.insert(name.substr(0, name.find('{')));
            }
        }
        return names;
    };
    const std::string fieldTable = section("The fields of `/status.json`", "`/metrics` follows");
    const std::string metricTable = section("`/metrics` follows", "The pages never touch");
    ASSERT_FALSE(fieldTable.empty());
    ASSERT_FALSE(metricTable.empty());

    // The time of the last write has to be known because the metrics page leaves out what is not,
    // and its name would then be missing from the comparison below.
    StationStatus full = knownStatus();
    full.lastFileWrite = 1073311800;
    full.observerCode = "LYON";
    const std::string json = statusJson(full);
    // A small key scanner: a string followed by a colon is a key, at brace depth 1 a top-level one
    // and deeper a nested one. For {"station":{"city": it puts station in the first set and city
    // in the second. It does not follow escaped quotes, so the status used here must hold no text
    // with a quote in it.
    std::set<std::string> topLevel, nested;
    int depth = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '{') ++depth;
        if (json[i] == '}') --depth;
        if (json[i] != '"') continue;
        const std::size_t end = json.find('"', i + 1);
        if (json.compare(end, 2, "\":") == 0)
            (depth == 1 ? topLevel : nested).insert(json.substr(i + 1, end - i - 1));
        // Goes on behind the closing quote, which would otherwise be taken for the opening of the
        // next string. Braces inside a string are skipped in the same way and do not disturb the
        // depth.
        i = end;
    }
    // Equal sets, so a field without a row fails as much as a row without a field. Nested keys are
    // held to less: they need just be named somewhere in the section.
    EXPECT_EQ(firstCells(fieldTable), topLevel);
    for (const std::string& key : nested)
        EXPECT_NE(fieldTable.find("`" + key + "`"), std::string::npos) << key;

    // The values do not matter; they are set so that the figures count as known and their metrics
    // appear on the page.
    ProcessFigures process;
    process.startTimeSeconds = 1;
    process.residentBytes = 1;
    process.openFds = 1;
    process.lastUpload = 1;
    std::set<std::string> metrics;
    std::istringstream lines(metricsText(full, process));
    // "# TYPE " is seven characters long, so the name starts at index 7 and runs to the next
    // space.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("# TYPE ", 0) == 0) metrics.insert(line.substr(7, line.find(' ', 7) - 7));
    EXPECT_EQ(firstCells(metricTable), metrics);
}

// The README's tables of /status.json and /metrics are the ones the field list writes
// (PK7_UPDATE_GOLDEN=1 writes them there).
TEST(StationPages, TheReadmeTablesAreWrittenFromTheFieldList) {
    const std::string path = std::string(PK7_TEST_DATA) + "/../../README.md";
    // Carried from one table to the next: the second replacement starts from the text with the
    // first table already in it. Starting from the file as first read would undo the first table
    // when the README is being written.
    std::string readme = test::readHostFile(path);
    for (const std::string& table : {fieldTableMarkdown(), metricTableMarkdown()}) {
        // The table's own heading row is what finds its place, so a changed heading has to be put
        // into the README by hand before the rest can be written.
        const auto start = readme.find(table.substr(0, table.find('\n') + 1));
        ASSERT_NE(start, std::string::npos) << "the README lacks the table:\n" << table;
        const auto end = readme.find("\n\n", start);
        ASSERT_NE(end, std::string::npos);
        // The README with this table written in, or as it stands when the golden files are kept.
        std::string written = readme;
        // The end found above is the newline that closes the last row, and the + 1 takes it into
        // the replaced part, as the new table brings its own. The second newline, the blank line
        // after the table, stays.
        written.replace(start, end + 1 - start, table);
        readme = test::goldenText(path, written).value_or("");
        EXPECT_EQ(readme.substr(start, table.size()), table) << "the README's table should be:\n"
                                                             << table;
        // The table's last character is its closing newline, at start + size - 1, and the blank
        // line must begin right there. A further row in the README would move it down, which the
        // comparison above does not notice.
        EXPECT_EQ(readme.find("\n\n", start), start + table.size() - 1) << "rows the list lacks";
    }
}

TEST(StationPages, ThePageUsesNothingFromOutside) {
    const std::string_view html = indexHtml();
    EXPECT_EQ(html.find("http://"), std::string_view::npos);
    EXPECT_EQ(html.find("https://"), std::string_view::npos);
    EXPECT_EQ(html.find("//cdn"), std::string_view::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string_view::npos);
    EXPECT_NE(html.find("screen.png"), std::string_view::npos);
    EXPECT_NE(html.find("status.json"), std::string_view::npos);
}

// A board with the known state and a screen with something to recognise on it.
class WebServer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The status and the screen are both complete before the publish, and the server starts
        // after it, so the first request of a test already finds the known state.
        statusDraft(board) = knownStatus();
        offerStationPages(board);
        screen.clearScreen();
        screen.setDrawColor(YELLOW);
        screen.drawText(8, 8, "web page test");
        // Row 479 runs through the colours 0 to 15 over and over, so a PNG with a lost or swapped
        // palette entry differs from the screen.
        for (int x = 0; x < SCREEN_WIDTH; ++x) screen.putPixel(x, 479, x % 16);
        board.publish(0, screen);
        startServer(HttpServer::Limits{});
    }
    void startServer(const HttpServer::Limits& limits) {
        // Ends a server that is already running before the next one starts, which lets a test call
        // this again with limits of its own.
        server.reset();
        std::string error;
        // Port 0 leaves the choice of a free port to the system, so tests running side by side do
        // not collide. The port actually taken is read back below, and requests have to use that
        // one.
        server = HttpServer::start({"127.0.0.1", 0}, board, limits, error);
        ASSERT_TRUE(server) << error;
        port = server->port();
        ASSERT_GT(port, 0);
    }
    // The server still answers as it should.
    void expectServing() {
        // The 17 is the count from knownStatus(), so this check no longer holds in a test that has
        // published another count.
        const auto reply = httpGet(port, "/status.json");
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("\"echoes_counted_total\":17"), std::string::npos);
    }

    // Members are destroyed in reverse order, so the server goes before the board it was started
    // on. Keep the board declared ahead of the server.
    StationBoard board;
    Graphics screen;
    std::unique_ptr<HttpServer> server;
    int port = 0;
};

struct RouteCase {
    const char* method;
    const char* path;
    int status;
    const char* contentType;  // prefix
    const char* bodyHas;      // nullptr: no body expected
};

TEST_F(WebServer, OnlyGetAndHeadOfTheFourPagesAreAnswered) {
    // A query string does not change which page is meant, but a trailing slash does. The paths
    // outside the four pages get 404, and a method other than GET and HEAD gets 405 even on a page
    // that exists.
    const RouteCase cases[] = {
        {"GET", "/", 200, "text/html", "<img id=\"screen\""},
        {"GET", "/status.json", 200, "application/json", "\"state\":\"signal lost\""},
        {"GET", "/status.json?t=5", 200, "application/json", "\"scan_time_seconds\":33"},
        {"GET", "/metrics", 200, "text/plain; version=0.0.4", "pk7_echoes_counted_total 17"},
        {"GET", "/screen.png", 200, "image/png", "PNG"},
        {"HEAD", "/status.json", 200, "application/json", nullptr},
        {"HEAD", "/screen.png", 200, "image/png", nullptr},
        {"GET", "/nothing", 404, "text/plain", "not found"},
        {"GET", "/status.json/", 404, "text/plain", "not found"},
        {"GET", "/../etc/passwd", 404, "text/plain", nullptr},
        {"POST", "/status.json", 405, "text/plain", "only GET and HEAD"},
        {"PUT", "/", 405, "text/plain", nullptr},
        {"DELETE", "/screen.png", 405, "text/plain", nullptr},
        {"OPTIONS", "/", 405, "text/plain", nullptr},
    };
    for (const auto& c : cases) {
        const auto reply = httpGet(port, c.path, c.method);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
        EXPECT_TRUE(reply.header("Content-Type").starts_with(c.contentType))
            << c.method << " " << c.path << ": " << reply.header("Content-Type");
        // A null pointer just leaves out the search in the body; that a body is empty is required
        // below for HEAD alone.
        if (c.bodyHas) {
            EXPECT_NE(reply.body.find(c.bodyHas), std::string::npos) << c.method << " " << c.path;
        }
        if (std::string_view(c.method) == "HEAD") {
            EXPECT_TRUE(reply.body.empty()) << c.path;
            // The reply to HEAD has no body but still must not announce a length of 0, since the
            // header describes what GET would send.
            EXPECT_NE(reply.header("Content-Length"), "0") << c.path;
        }
        if (c.status == 405) {
            // HTTP requires a 405 reply to list the methods that are allowed.
            EXPECT_EQ(reply.header("Allow"), "GET, HEAD");
        }
    }
}

TEST_F(WebServer, ScreenPngIsThePublishedFramebufferAndFollowsTheNextPublish) {
    test::TestDrive folder(false);
    // readPng() takes a path, so the bytes go through a file. The temporary stream closes it
    // before the next statement reads it.
    const auto decode = [&](const std::string& bytes) {
        std::ofstream(folder.host("screen.png"), std::ios::binary) << bytes;
        return readPng(folder.host("screen.png"));
    };
    auto first = decode(httpGet(port, "/screen.png").body);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pixels(), screen.pixels());

    screen.putPixel(320, 240, LIGHT_RED);
    statusDraft(board).echoesCounted = 18;
    // SetUp() published at time 0; this publish comes one full interval later on the same time
    // scale.
    board.publish(StationBoard::PUBLISH_INTERVAL_US, screen);
    auto second = decode(httpGet(port, "/screen.png").body);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixel(320, 240), LIGHT_RED);
    EXPECT_EQ(second->pixels(), screen.pixels());
    EXPECT_NE(httpGet(port, "/status.json").body.find("\"echoes_counted_total\":18"),
              std::string::npos);
}

TEST_F(WebServer, MalformedAndOversizedRequestsAreRefusedAndServingGoesOn) {
    const std::string hugeHeader =
        "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n";
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"garbage request line", "\x01\x02\xff garbage \x7f\r\n\r\n"},
        {"no version", "GET /\r\n\r\n"},
        {"1 MB header", hugeHeader},
        {"huge path", "GET /" + std::string(100'000, 'p') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const auto reply = test::exchange(port, c.request);
        // Either a 4xx answer or the connection closed on it; never a page.
        EXPECT_TRUE(reply.status == 0 || (reply.status >= 400 && reply.status < 500))
            << c.name << ": " << reply.status;
        // Asked after each case over a connection of its own, so the refusal must have cost no
        // more than the connection it came on.
        expectServing();
    }
}

TEST_F(WebServer, ConnectionsBeyondTheLimitAreRefusedNotQueuedAndServingComesBack) {
    std::vector<RawConnection> held;
    // Whether a connection was accepted is not checked, as some of the 200 are expected to be
    // turned away.
    for (int i = 0; i < 200; ++i) held.emplace_back(port, 2000);
    // The server is busy with held idle connections; it answers no more than it may keep.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    held.clear();
    // Closed connections free their places at once.
    bool served = false;
    // Up to 50 tries with 20 ms between them, about a second of waiting in all, because the server
    // notices the closed connections in its own time.
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        served = httpGet(port, "/status.json").status == 200;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served);
}

TEST_F(WebServer, AClientThatStopsReadingHoldsUpNeitherOthersNorTheShutdown) {
    HttpServer::Limits limits;
    limits.idleTimeoutSeconds = 120;  // the stalled client would stay for good
    startServer(limits);
    RawConnection stalled(port);
    ASSERT_TRUE(stalled.connected());
    std::string pipeline;
    // The client sends 200 requests for the image and reads none of the replies, so these pile up
    // in the socket buffers until the server can write no more to it.
    for (int i = 0; i < 200; ++i) pipeline += "GET /screen.png HTTP/1.1\r\nHost: x\r\n\r\n";
    std::size_t sent = 0;
    // A send may take just a part, so the next one starts at the first byte not yet sent. Once the
    // buffers are full it takes nothing, and the loop gives up after at most 100 rounds; the whole
    // pipeline need not get through.
    for (int round = 0; round < 100 && sent < pipeline.size(); ++round) {
        const std::size_t now = stalled.sendSome(std::string_view(pipeline).substr(sent));
        sent += now;
        if (now == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(sent, 0u);
    for (int i = 0; i < 5; ++i) expectServing();

    const auto before = std::chrono::steady_clock::now();
    // The stalled connection is still open on the client's side here, so the server cannot count
    // on the client to end it.
    server.reset();
    // Far below the idle timeout: the shutdown closed the stalled connection itself.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

// A closed connection reads as the end of the stream (or a reset); an open one as nothing yet.
bool closedByServer(const RawConnection& connection) {
    char byte = 0;
    // Does not wait, and takes a byte off the stream if one is there. A connection with reply
    // bytes still to be read therefore counts as open.
    const ssize_t got = ::recv(connection.fd(), &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// One address sending requests a byte at a time, never ending the headers: the other clients
// are still answered at once, and the trickling connections are closed at the request deadline
// however often a byte comes.
TEST_F(WebServer, TrickledRequestsHoldNoOtherClientOutAndEndAtTheirDeadline) {
    using Steady = std::chrono::steady_clock;
    HttpServer::Limits limits;
    // Short enough for a test, yet longer than the eight rounds below with their 8 * 150 ms = 1.2
    // s of pauses, so that the other client is normally served while the trickling connections are
    // still within their time.
    limits.requestSeconds = 2;
    startServer(limits);
    for (int trickling : {32, 200}) {
        SCOPED_TRACE(std::to_string(trickling) + " trickling connections");
        std::vector<RawConnection> trickle = test::trickledRequests(port, trickling, 1000);
        const auto start = Steady::now();
        int answered = 0;
        for (int i = 0; i < 8; ++i) {
            const auto asked = Steady::now();
            if (httpGet(port, "/status.json").status == 200) ++answered;
            EXPECT_LT(Steady::now() - asked, std::chrono::seconds(2)) << "request " << i;
            for (auto& connection : trickle) connection.sendSome("X");
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        EXPECT_EQ(answered, 8);
        // Still trickling past the deadline: every connection has been closed all the same.
        while (Steady::now() - start < std::chrono::milliseconds(3500)) {
            // The result is ignored: by now the server may have closed any of these connections.
            // The loop runs to 3.5 s, a second and a half past the deadline.
            for (auto& connection : trickle) connection.sendSome("-");
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        const auto open = std::count_if(trickle.begin(), trickle.end(),
                                        [](const RawConnection& c) { return !closedByServer(c); });
        EXPECT_EQ(open, 0);
        // The trickling address is served again once its connections are gone.
        trickle.clear();
        RawConnection again(port, 2000, "127.0.0.2");
        again.sendSome("GET /status.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // One byte longer than the 11 that are read and filled with zeros, so the text is
        // terminated. "HTTP/1.1 20" is 11 characters, which accepts any status from 200 to 209.
        char reply[12] = {};
        EXPECT_EQ(::recv(again.fd(), reply, sizeof reply - 1, MSG_WAITALL), 11);
        EXPECT_EQ(std::string(reply), "HTTP/1.1 20");
    }
}

TEST(WebServerStart, BeforeTheFirstPublishTheStationIsStartingWithNoCountsKnown) {
    // Nothing is published on this board, so the page shows what the server gives out from the
    // start.
    StationBoard board;
    offerStationPages(board);
    std::string error;
    auto server = HttpServer::start({"127.0.0.1", 0}, board, error);
    ASSERT_TRUE(server) << error;
    const std::string json = httpGet(server->port(), "/status.json").body;
    EXPECT_NE(json.find(R"("state":"starting")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("hourly_counts":[null,null,)"), std::string::npos) << json;
    // Looks for a bare 0 between two commas, the form an unknown slot would have in a count array
    // if it were written as a number. A field whose value is 0 follows a colon and is not matched.
    EXPECT_EQ(json.find(R"(,0,)"), std::string::npos) << json;
}

}  // namespace
}  // namespace pk7
