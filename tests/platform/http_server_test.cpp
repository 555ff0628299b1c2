// The station's web server without any page of the station: the --http option, the board's
// copies of the record and the screen for its readers, and an address in use.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_options.h"
#include "platform/live/http_server.h"
#include "platform/station_board.h"

namespace pk7 {
namespace {

struct EndpointCase {
    const char* text;
    bool ok;
    const char* address;
    int port;
};

TEST(HttpEndpoint, AddressDefaultsToThisMachineAndMalformedValuesAreRefused) {
    const EndpointCase cases[] = {
        {"8080", true, "127.0.0.1", 8080},
        {"0", true, "127.0.0.1", 0},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"192.168.1.20:65535", true, "192.168.1.20", 65535},
        {"[::1]:8080", true, "::1", 8080},
        {"", false, "", 0},
        {"65536", false, "", 0},
        {"80a", false, "", 0},
        {"-1", false, "", 0},
        {":80", false, "", 0},
        {"localhost:80", false, "", 0},
        {"1.2.3:80", false, "", 0},
        {"::1:80", false, "", 0},
        {"[::1]80", false, "", 0},
        {"[nonsense]:80", false, "", 0},
        {"127.0.0.1:", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string reason;
        const auto endpoint = parseHttpEndpoint(c.text, reason);
        ASSERT_EQ(endpoint.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(endpoint->address, c.address) << c.text;
            EXPECT_EQ(endpoint->port, c.port) << c.text;
        } else {
            EXPECT_FALSE(reason.empty()) << c.text;
        }
    }
}

TEST(HttpEndpoint, TheOptionIsOffUnlessGivenOnTheCommandLineOrInTheFile) {
    EXPECT_FALSE(parseCommandLine(std::vector<std::string>{"--headless"}).options.http);
    const auto given = parseCommandLine(std::vector<std::string>{"--http", "8080"});
    ASSERT_TRUE(given.ok());
    EXPECT_EQ(given.options.http, (HttpEndpoint{"127.0.0.1", 8080}));
    const auto fromFile = parseHostConfig("http 0.0.0.0:8081\n", "host.conf");
    ASSERT_TRUE(fromFile.ok());
    EXPECT_EQ(fromFile.options.http, (HttpEndpoint{"0.0.0.0", 8081}));
    const auto bad = parseCommandLine(std::vector<std::string>{"--http=host:80"});
    EXPECT_FALSE(bad.ok());
    const auto merged = mergeOptions(fromFile.options, given.options);
    EXPECT_EQ(merged.http, (HttpEndpoint{"127.0.0.1", 8080}));
    // "off" on the command line turns off what host.conf turns on, and the other way round.
    const auto off = parseCommandLine(std::vector<std::string>{"--http", "off"});
    ASSERT_TRUE(off.ok()) << off.error;
    EXPECT_FALSE(mergeOptions(fromFile.options, off.options).http);
    const auto offInFile = parseHostConfig("http off\n", "host.conf");
    ASSERT_TRUE(offInFile.ok()) << offInFile.error;
    EXPECT_FALSE(offInFile.options.http);
    EXPECT_EQ(mergeOptions(offInFile.options, given.options).http, given.options.http);
    EXPECT_FALSE(mergeOptions(fromFile.options, HostOptions{}).http == std::nullopt);
}
// The screen goes to the board only for a reader who asked: publishes nobody reads copy the state
// alone, a reader gets the screen of the next publish, and a change of state always carries it.
TEST(StationBoardScreen, IsCopiedOnlyForAReaderAndAReaderGetsTheNextPublishOne) {
    StationBoard board;
    const auto screenWith = [](int x) {
        Graphics screen;
        screen.clearScreen();
        screen.putPixel(x, 10, LIGHT_RED);
        return screen;
    };
    board.publish(0, screenWith(1));  // nobody has read yet: the first one is copied
    for (int i = 1; i <= 3; ++i) board.publish(i, screenWith(1 + i));
    StationSnapshot seen = board.read();
    EXPECT_EQ(seen.generation, 4u);
    EXPECT_EQ(seen.screenGeneration, 1u);
    EXPECT_EQ(seen.screen.pixel(1, 10), LIGHT_RED);

    // The state moved on since the copy: the reader waits for the next publish and gets it.
    std::uint64_t have = 1;
    std::optional<Graphics> got;
    std::thread reader([&] { got = board.readScreenIfNewer(have, std::chrono::seconds(10)); });
    while (board.read().generation == 4) {
        board.publish(5, screenWith(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Publishes go on until the reader's ask has been served by one of them.
    for (int i = 0; i < 200 && board.read().screenGeneration == 1; ++i) {
        board.publish(6, screenWith(6));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(have, board.read().screenGeneration);
    EXPECT_GT(have, 4u);
    EXPECT_TRUE(got->pixel(5, 10) == LIGHT_RED || got->pixel(6, 10) == LIGHT_RED);

    // Up to date: nothing new to give, and no wait.
    EXPECT_FALSE(board.readScreenIfNewer(have, std::chrono::seconds(10)));
    // With no publish to bring a copy, the wait ends and the older copy is given.
    board.publish(7, screenWith(7));  // copied: the last read asked
    board.publish(8, screenWith(8));  // not copied: nobody asked since
    std::uint64_t old = 0;
    got = board.readScreenIfNewer(old, std::chrono::milliseconds(30));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pixel(7, 10), LIGHT_RED);
    // A change of state carries the screen whether anyone asked or not.
    board.publishNow(9, screenWith(9));
    board.publish(10, screenWith(10));
    board.publishNow(11, screenWith(11));
    EXPECT_EQ(board.read().screen.pixel(11, 10), LIGHT_RED);
    EXPECT_EQ(board.read().screenGeneration, board.read().generation);
}
// The board carries a record it never looks into: readers get the copy of the last publish,
// never the draft being filled nor what the publisher keeps for itself.
TEST(StationBoardRecord, ReadersGetTheLastPublishedCopyOfTheDraftOnly) {
    struct Record {
        int figure = -1;
        std::string text = "none";
    };
    struct Other {
        int figure = 7;
    };
    StationBoard board;
    Graphics screen;
    EXPECT_EQ(board.published<Record>().figure, -1);  // nothing published yet
    board.draft<Record>() = {1, "first"};
    EXPECT_EQ(board.published<Record>().figure, -1);  // a draft is not published
    board.publish(0, screen);
    EXPECT_EQ(board.published<Record>().figure, 1);
    EXPECT_EQ(board.published<Record>().text, "first");
    board.draft<Record>() = {2, "second"};
    board.notes<Record>() = {99, "kept"};
    EXPECT_EQ(board.published<Record>().text, "first");
    board.publishNow(1, screen);
    EXPECT_EQ(board.published<Record>().figure, 2);
    EXPECT_EQ(board.published<Record>().text, "second");
    EXPECT_EQ(board.notes<Record>().figure, 99);
    EXPECT_EQ(board.published<Other>().figure, 7);  // another type: none of it published
}

TEST(WebServerStart, AnAddressInUseIsRefusedWithTheReason) {
    StationBoard board;
    std::string error;
    auto first = HttpServer::start({"127.0.0.1", 0}, board, error);
    ASSERT_TRUE(first) << error;
    auto second = HttpServer::start({"127.0.0.1", first->port()}, board, error);
    EXPECT_FALSE(second);
    EXPECT_NE(error.find(std::to_string(first->port())), std::string::npos);
    auto v6 = HttpServer::start({"::1", 0}, board, error);
    if (v6) {
        EXPECT_EQ(v6->url(), "http://[::1]:" + std::to_string(v6->port()) + "/");
    }
}
}  // namespace
}  // namespace pk7
