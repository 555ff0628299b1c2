// A station on the virtual PC with its web pages on: what the pages say is what the station
// counted and drew, and hostile clients change nothing the station writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "platform/live/http_server.h"
#include "platform/png.h"
#include "tests/support/http_client.h"
#include "tests/support/station.h"
#include "web/station_pages.h"

namespace pk7::test {
namespace {

// Runs a simulated station beside a live HTTP server and compares the server's answers with the
// station's own files, counters and framebuffer. The two meet in one StationBoard: the station
// publishes to it and the server answers from it. WebStation hooks the virtual clock, so a request
// queued with at() before run() is made at a known virtual time in the middle of the run. The
// fault tests run the same setup twice, once plain and once with a misbehaving client, and compare
// the files left behind.
constexpr const char* DAY = "05012004";

// Both runs of a fault test start from this setup. The fixed seed gives them the same echoes, so a
// difference in their files can be put down to the client.
StationSetup calibratedStation() {
    StationSetup setup;
    // The 6600 and 33 come back in the status page as sampling_window_reads and scan_time_seconds.
    // With zeros in these places, as in the interface error test, the station starts by
    // calibrating instead.
    setup.settings = settingsFile("COM1", 6600, 33, 33 / 256.0, 10, "GB");
    setup.marker = std::string(DAY) + "\r\n";
    setup.com1 = "sim:seed=7,echoes=600";  // enough echoes in a short run
    return setup;
}

// The counts of a count file as the page gives them: "null" for "?".
std::string countsAsJson(const std::string& file) {
    std::string out = "[";
    for (const std::string& line : splitCrlf(file)) {
        // The opening bracket already makes the size 1, so the comma is left out before the first
        // value and put before each later one.
        if (out.size() > 1) out += ',';
        // "14;12" gives "12". In a line without a semicolon find returns npos, and npos + 1 wraps
        // to 0, so the whole line is taken.
        const std::string value = line.substr(line.find(';') + 1);
        out += value == "?" ? "null" : value;
    }
    return out + "]";
}

// The number after "name": in a JSON text; -1 when absent.
double jsonNumber(const std::string& json, std::string_view name) {
    // The quotes and the colon belong to the key, so a name that is merely the end or the
    // beginning of a longer one does not match. The colon must follow the name without a space.
    const std::string key = "\"" + std::string(name) + "\":";
    const auto at = json.find(key);
    if (at == std::string::npos) return -1;
    // stod stops at the comma or brace after the number, so the rest of the text need not be cut
    // off. On null it throws std::invalid_argument, which fails the test.
    return std::stod(json.substr(at + key.size()));
}

// Gives the text between the quotes, "null" for a JSON null and "<absent>" for a missing name, so
// a failed comparison shows which of these it met. An escaped quote inside the value would end it
// early.
std::string jsonText(const std::string& json, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\":";
    const auto at = json.find(key);
    if (at == std::string::npos) return "<absent>";
    const auto start = at + key.size();
    // Tested before the cut below, which takes for granted that a quote stands at start. For
    // "stopped" the cut begins at start + 1 and its length is the closing quote's position - start
    // - 1 = 7.
    if (json.compare(start, 4, "null") == 0) return "null";
    return json.substr(start + 1, json.find('"', start + 1) - start - 1);
}

// A station with the pages on, and actions run on the program's thread at virtual times
// (the station stands still meanwhile, the server does not).
class WebStation {
  public:
    explicit WebStation(const StationSetup& setup) : station(setup) {
        std::string error;
        offerStationPages(board);
        server = HttpServer::start({"127.0.0.1", 0}, board, error);
        EXPECT_TRUE(server) << error;
        station.pc->machine.board = &board;
        auto captures = station.pc->clock.onAdvance;
        start = station.pc->clock.now();
        station.pc->clock.onAdvance = [this, captures](VirtualTimeUs now) {
            captures(now);
            while (!actions.empty() && now >= actions.begin()->first) {
                auto action = std::move(actions.begin()->second);
                actions.erase(actions.begin());
                action();
            }
        };
    }
    void at(double seconds, std::function<void()> action) {
        actions.emplace(start + static_cast<VirtualTimeUs>(seconds * 1e6), std::move(action));
    }
    int port() const { return server->port(); }

    // Declared before the station and the server because members are destroyed in reverse order:
    // the server goes first, then the station, and the board both of them use goes last.
    StationBoard board;
    Station station;
    std::unique_ptr<HttpServer> server;
    std::multimap<VirtualTimeUs, std::function<void()>> actions;
    VirtualTimeUs start = 0;
};

TEST(WebStation, StatusAndScreenAreWhatTheStationCountedWroteAndDrew) {
    WebStation web(calibratedStation());
    std::string during;
    web.at(300, [&] { during = httpGet(web.port(), "/status.json").body; });
    web.station.keysAt(1200, ALT_X);
    ASSERT_EQ(web.station.run(), 0);

    // Five minutes in: acquiring, the settings in force, the PC clock within a publish.
    EXPECT_EQ(jsonText(during, "state"), "acquiring") << during;
    EXPECT_EQ(jsonNumber(during, "sampling_window_reads"), 6600);
    EXPECT_EQ(jsonNumber(during, "scan_time_seconds"), 33);
    EXPECT_EQ(jsonNumber(during, "high_threshold_margin_level"), 70);
    EXPECT_EQ(jsonNumber(during, "low_threshold_margin_level"), 70);
    EXPECT_NEAR(jsonNumber(during, "uptime_seconds"), 300, 0.5);
    EXPECT_TRUE(jsonText(during, "station_time") == "2004-01-05T14:04:59Z" ||
                jsonText(during, "station_time") == "2004-01-05T14:05:00Z")
        << jsonText(during, "station_time");
    EXPECT_GT(jsonNumber(during, "reference_level"), 0) << during;
    // The station as its observer file describes it, with the code its RMOB files take.
    EXPECT_NE(during.find(R"("station":{"observer_code":"Observer","name":"Ann Observer",)"
                          R"("city":"Lyon","latitude_degrees":45.75000,)"
                          R"("longitude_degrees":4.83333})"),
              std::string::npos)
        << during;
    EXPECT_GT(jsonNumber(during, "windows_sampled_total"), 1000);

    // After the shutdown: the counts are those of the files it wrote.
    const std::string status = httpGet(web.port(), "/status.json").body;
    EXPECT_EQ(jsonText(status, "state"), "stopped");
    const std::string hourly = web.station.staFile(DAY);
    const std::string slots = web.station.shtFile(DAY);
    EXPECT_NE(status.find("\"hourly_counts\":" + countsAsJson(hourly)), std::string::npos)
        << status << "\n"
        << countsAsJson(hourly);
    EXPECT_NE(status.find("\"ten_minute_counts\":" + countsAsJson(slots)), std::string::npos)
        << status;
    const double echoes = jsonNumber(status, "echoes_counted_total");
    EXPECT_GT(echoes, 0);
    // A fresh hour: every echo of the run is in hour 14.
    EXPECT_EQ(status.find("\"hourly_counts\":[null,null,null,null,null,null,null,null,null,"
                          "null,null,null,null,null," +
                          std::to_string(static_cast<long long>(echoes)) + ","),
              status.find("\"hourly_counts\":"));
    EXPECT_NE(jsonText(status, "last_file_write_time"), "null");
    EXPECT_GT(jsonNumber(status, "windows_sampled_total"),
              jsonNumber(during, "windows_sampled_total"));

    // The screen is the framebuffer as the program left it.
    TestDrive folder(false);
    std::ofstream(folder.host("screen.png"), std::ios::binary)
        << httpGet(web.port(), "/screen.png").body;
    const auto picture = readPng(folder.host("screen.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels(), web.station.pc->machine.gfx.pixels());
}

// A PC clock on the host's local time (--clock local) is given in UTC all the same: 14:05 in
// a zone one hour east of Greenwich is 13:05Z.
TEST(WebStation, ALocalClockIsGivenInUtc) {
    const char* zoneBefore = std::getenv("TZ");
    const std::string savedZone = zoneBefore ? zoneBefore : "";
    setenv("TZ", "CET-1", 1);
    tzset();
    std::string during;
    {
        WebStation web(calibratedStation());
        web.board.clockIsLocal = true;
        web.at(300, [&] { during = httpGet(web.port(), "/status.json").body; });
        web.station.keysAt(310, ALT_X);
        EXPECT_EQ(web.station.run(), 0);
    }
    if (zoneBefore)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_TRUE(jsonText(during, "station_time") == "2004-01-05T13:04:59Z" ||
                jsonText(during, "station_time") == "2004-01-05T13:05:00Z")
        << jsonText(during, "station_time");
    EXPECT_TRUE(jsonText(during, "last_file_write_time").starts_with("2004-01-05T13:0")) << during;
}

TEST(WebStation, AnInterfaceWithoutSignalIsShownAsAnInterfaceError) {
    StationSetup setup;
    setup.settings = settingsFile("COM1", 0, 0, 0, 0, "GB");
    setup.marker = std::string(DAY) + "\r\n";
    setup.com1 = "sim:mode=none,read=1";
    WebStation web(setup);
    std::string calibrating, later, failed;
    web.at(5, [&] { calibrating = httpGet(web.port(), "/status.json").body; });
    web.at(20, [&] { later = httpGet(web.port(), "/status.json").body; });
    web.at(400, [&] { failed = httpGet(web.port(), "/metrics").body; });
    web.station.keysAt(401, ESC);
    ASSERT_EQ(web.station.run(), 0);
    EXPECT_EQ(jsonText(calibrating, "state"), "calibrating");
    // The calibration's screen and figures go on being published while it runs.
    EXPECT_EQ(jsonText(later, "state"), "calibrating");
    EXPECT_NEAR(jsonNumber(later, "uptime_seconds"), 20, 0.5);
    EXPECT_NE(failed.find("pk7_signal_state{state=\"interface_error\"} 1\n"), std::string::npos)
        << failed;
    // No scan of the acquisition has ended: the reference, its band and the scan time are
    // not known, and say so.
    for (const char* unknown :
         {"reference_level", "high_threshold_level", "low_threshold_level", "scan_time_seconds"})
        EXPECT_EQ(jsonText(later, unknown), "null") << unknown << ": " << later;
}

// The files a run leaves on drive C.
std::map<std::string, std::string> stationFiles(const Station& station) {
    std::map<std::string, std::string> files;
    // The names contain 05012004 and 0104, so they fit a run that stays within 5 January 2004.
    for (const char* path :
         {"pelkorv7/PK7.CFG", "pelkorv7/sauve", "pelkorv7/datas/sta/05012004.sta",
          "pelkorv7/datas/sht/05012004.sht", "pelkorv7/datas/rmob/RMOB0104.txt"})
        files[path] = station.file(path);
    return files;
}

struct FaultCase {
    const char* name;
    // Starts the fault against the server; what it returns stays connected to the end.
    std::function<std::vector<RawConnection>(int port)> start;
};

class WebStationFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WebStationFault, TheStationKeepsCountingAndWritesTheSameFiles) {
    Station plain(calibratedStation());
    plain.keysAt(1500, ALT_X);
    ASSERT_EQ(plain.run(), 0);

    WebStation web(calibratedStation());
    std::vector<RawConnection> kept;
    double windowsAtFault = 0;
    double windowsLater = -1;
    web.at(200, [&] {
        windowsAtFault =
            jsonNumber(httpGet(web.port(), "/status.json").body, "windows_sampled_total");
        kept = GetParam().start(web.port());
    });
    web.at(900,
           [&] { windowsLater = static_cast<double>(publishedStatus(web.board).windowsSampled); });
    web.station.keysAt(1500, ALT_X);
    ASSERT_EQ(web.station.run(), 0);

    EXPECT_GT(windowsAtFault, 0);
    EXPECT_GT(windowsLater, windowsAtFault + 1000);  // it went on sampling after the fault
    EXPECT_EQ(stationFiles(web.station), stationFiles(plain));
    kept.clear();
    // Served again once the hostile connections are gone.
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt)
        served = httpGet(web.port(), "/status.json").status == 200;
    EXPECT_TRUE(served);
}

// The lambdas below have no declared return type, and none can be deduced from a bare {}. This
// call gives them the vector type that FaultCase::start expects.
std::vector<RawConnection> none() {
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WebStationFault,
    ::testing::Values(
        FaultCase{"post",
                  [](int port) {
                      EXPECT_EQ(test::exchange(port,
                                               "POST /status.json HTTP/1.1\r\nHost: x\r\n"
                                               "Content-Length: 5\r\n\r\nhello")
                                    .status,
                                405);
                      return none();
                  }},
        FaultCase{"header_of_1_MB",
                  [](int port) {
                      const auto reply = test::exchange(
                          port,
                          "GET / HTTP/1.1\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n");
                      EXPECT_NE(reply.status, 200);
                      return none();
                  }},
        FaultCase{"garbage_request_line",
                  [](int port) {
                      EXPECT_EQ(test::exchange(port, "\x16\x03\x01 \xff\xfe junk\r\n\r\n").status,
                                400);
                      return none();
                  }},
        FaultCase{"connections_200_held_open",
                  [](int port) {
                      std::vector<RawConnection> held;
                      for (int i = 0; i < 200; ++i) held.emplace_back(port, 2000);
                      return held;
                  }},
        FaultCase{"client_that_stops_reading",
                  [](int port) {
                      std::vector<RawConnection> held;
                      held.emplace_back(port);
                      std::string pipeline;
                      for (int i = 0; i < 100; ++i)
                          pipeline += "GET /screen.png HTTP/1.1\r\nHost: x\r\n\r\n";
                      EXPECT_GT(held.back().sendSome(pipeline), 0u);
                      return held;
                  }},
        FaultCase{"requests_trickled_on_32_connections",
                  [](int port) { return trickledRequests(port, 32, 2000); }},
        FaultCase{"requests_trickled_on_200_connections",
                  [](int port) { return trickledRequests(port, 200, 2000); }}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pk7::test
