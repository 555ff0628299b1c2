// --http through runHosted on the virtual PC: the server is up while the program runs, on the
// port it said on standard error, and serves what the program published.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/host.h"
#include "platform/png.h"
#include "tests/support/http_client.h"
#include "tests/support/test_drive.h"
#include "web/station_pages.h"

namespace pk7 {
namespace {

// Lets probeProgram, a plain function without access to the fixture, read what the host has said
// so far. HostedHttp::run sets it before the program starts, and it is valid only while that
// fixture lives.
std::ostringstream* hostErrors = nullptr;
bool boardGiven = false;
test::HttpReply statusSeen, screenSeen;
// Copy of the screen at the moment of publishing, to compare with the picture that comes back.
Graphics drawn;

// Publishes a known state and screen, then reads them back from its own pages.
int probeProgram(Machine& pc) {
    boardGiven = pc.board != nullptr;
    if (!pc.board) return 0;
    pc.openGraphics();
    pc.gfx.clearScreen();
    pc.gfx.setDrawColor(LIGHT_GREEN);
    pc.gfx.drawText(100, 100, "probe");
    drawn = pc.gfx;
    // The draft and the drawing must be complete before publishNow, and the requests come after
    // it, or the pages would not show these values.
    statusDraft(*pc.board).state = StationState::Acquiring;
    statusDraft(*pc.board).echoesCounted = 42;
    pc.board->publishNow(pc.clock->elapsedUs(), pc.gfx);
    // With port 0 the system picks a free port, so the number is known only from this message.
    // stoi stops at the first character that is not a digit.
    const std::string said = hostErrors->str();
    const std::string mark = "web pages at http://127.0.0.1:";
    const auto at = said.find(mark);
    if (at == std::string::npos) return 9;
    const int port = std::stoi(said.substr(at + mark.size()));
    statusSeen = test::httpGet(port, "/status.json");
    screenSeen = test::httpGet(port, "/screen.png");
    return 0;
}

class HostedHttp : public ::testing::Test {
  protected:
    int run(std::vector<std::string> args) {
        boardGiven = false;
        statusSeen = screenSeen = {};
        folder.write("s/run.txt", "at +3600s end\n");
        args.insert(args.begin(), {"--script", folder.host("s/run.txt").string(), "--drive-c",
                                   drive.root().string()});
        // Keeps the run away from real serial devices.
        for (int n = 1; n <= 4; ++n) args.insert(args.end(), {"--com" + std::to_string(n), "none"});
        HostContext context;
        const std::string config = folder.root().string();
        context.environment = [config](std::string_view name) -> std::optional<std::string> {
            if (name == "XDG_CONFIG_HOME") return config;
            return std::nullopt;
        };
        context.out = &out;
        context.errors = &errors;
        context.offerPages = offerStationPages;
        hostErrors = &errors;
        return runHosted(args, probeProgram, context);
    }
    test::TestDrive folder{false};
    test::TestDrive drive{false};
    // Members of the fixture, so text from several runs in one test adds up.
    std::ostringstream out, errors;
};

TEST_F(HostedHttp, TheChosenPortIsSaidAndServesWhatTheProgramPublished) {
    ASSERT_EQ(run({"--http", "127.0.0.1:0"}), 0) << errors.str();
    EXPECT_TRUE(boardGiven);
    EXPECT_EQ(statusSeen.status, 200);
    EXPECT_NE(statusSeen.body.find("\"state\":\"acquiring\""), std::string::npos);
    EXPECT_NE(statusSeen.body.find("\"echoes_counted_total\":42"), std::string::npos);
    ASSERT_EQ(screenSeen.status, 200);
    // readPng takes a file, so the body goes through one. The temporary stream closes at the end
    // of the statement, which puts all bytes on disk before they are read.
    std::ofstream(folder.host("screen.png"), std::ios::binary) << screenSeen.body;
    const auto picture = readPng(folder.host("screen.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels(), drawn.pixels());
}

TEST_F(HostedHttp, WithoutTheOptionThereIsNoBoardAndABadValueStopsTheRun) {
    ASSERT_EQ(run({}), 0) << errors.str();
    EXPECT_FALSE(boardGiven);
    EXPECT_EQ(errors.str().find("web pages"), std::string::npos);
    // 99999 is above 65535, the highest port number.
    EXPECT_EQ(run({"--http", "99999"}), 2);
    EXPECT_NE(errors.str().find("--http"), std::string::npos);
}

}  // namespace
}  // namespace pk7
