#include "acquisition/echo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/acquisition_steps.h"
#include "core/day_steps.h"
#include "files/text_lines.h"
#include "platform/cp437.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_drive.h"
#include "ui/main_screen.h"
#include "ui/scan_view.h"

namespace pk7 {
namespace {

using test::textShown;

// Whether a point is in an echo (drawn light red) or not (light green).
constexpr bool IN_ECHO = true;
constexpr bool NO_ECHO = false;

class EchoTest : public ::testing::Test {
  protected:
    EchoTest() : pc(drive.root(), {2004, 1, 5, 14, 5, 0}) {
        app.language = "GB";
        app.referenceLevel = 128;
        app.highThreshold = 70;
        app.lowThreshold = 70;
        app.currentHour = 14;
        app.saveInterval = 15;
    }

    // Runs the echo test on each level in turn; returns for each point whether it is in an echo.
    std::vector<bool> feed(std::initializer_list<int> levels) {
        std::vector<bool> inEcho;
        for (int level : levels) {
            app.currentLevel = static_cast<std::int16_t>(level);
            inEcho.push_back(countEchoPoint(pc.machine, app).inEcho);
        }
        return inEcho;
    }

    test::TestDrive drive;
    VirtualPc pc;
    AppState app;
};

TEST_F(EchoTest, BandBoundsBelongToTheEchoSide) {
    struct Case {
        int level;
        bool echo;
    };
    const Case cases[] = {{0, true},    {57, true},   {58, true},  {59, false},
                          {128, false}, {197, false}, {198, true}, {255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        app.hourCount = 0;
        app.tenMinuteCount = 0;
        app.deadTimeLeft = 0;
        app.delayPoints = 0;
        const auto inEcho = feed({c.level});
        EXPECT_EQ(app.hourCount, c.echo ? 1 : 0);
        EXPECT_EQ(app.tenMinuteCount, c.echo ? 1 : 0);
        EXPECT_EQ(inEcho[0], c.echo);
    }
}

TEST_F(EchoTest, ZeroThresholdsLeaveNoBand) {
    app.highThreshold = 0;
    app.lowThreshold = 0;

    // With no dead time every point is a new echo.
    app.delayPoints = 0;
    auto inEcho = feed({128, 0, 255, 127, 129});
    EXPECT_EQ(app.hourCount, 5);
    EXPECT_EQ(inEcho, std::vector<bool>(5, IN_ECHO));

    // With a dead time it never runs down: only the first point counts.
    app.hourCount = 0;
    app.tenMinuteCount = 0;
    app.deadTimeLeft = 0;
    app.delayPoints = 3;
    inEcho = feed({128, 0, 255, 127, 129, 128, 128});
    EXPECT_EQ(app.hourCount, 1);
    EXPECT_EQ(app.deadTimeLeft, 3);
    EXPECT_EQ(inEcho, std::vector<bool>(7, IN_ECHO));
}

TEST_F(EchoTest, EveryEchoPointRestartsTheDeadTime) {
    app.delayPoints = 3;
    // (echo, in, in, echo): the second echo point comes with one point of dead time left.
    auto inEcho = feed({40, 128, 128, 220});
    EXPECT_EQ(app.hourCount, 1);
    EXPECT_EQ(app.deadTimeLeft, 3);
    EXPECT_EQ(inEcho, (std::vector<bool>{IN_ECHO, IN_ECHO, IN_ECHO, IN_ECHO}));

    // The restarted dead time needs three in-band points again before the next echo counts.
    inEcho = feed({128, 128, 40});
    EXPECT_EQ(app.hourCount, 1);

    app.hourCount = 0;
    app.tenMinuteCount = 0;
    app.deadTimeLeft = 0;
    // (echo, in, in, in, echo): the third in-band point ends the dead time and is green.
    inEcho = feed({40, 128, 128, 128, 220});
    EXPECT_EQ(app.hourCount, 2);
    EXPECT_EQ(app.tenMinuteCount, 2);
    EXPECT_EQ(inEcho, (std::vector<bool>{IN_ECHO, IN_ECHO, IN_ECHO, NO_ECHO, IN_ECHO}));
}

TEST_F(EchoTest, NewEchoStoresTheHourCountAndBeepsWhenAsked) {
    app.hourCount = 6;
    app.tenMinuteCount = 2;
    app.beepOn = true;
    feed({10});
    EXPECT_EQ(app.hourlyCounts[14], 7);
    EXPECT_EQ(app.tenMinuteCount, 3);
    EXPECT_EQ(pc.speaker.beepCount(), 1);

    app.beepOn = false;
    app.deadTimeLeft = 0;
    feed({10});
    EXPECT_EQ(app.hourlyCounts[14], 8);
    EXPECT_EQ(pc.speaker.beepCount(), 1);
}

TEST_F(EchoTest, CountersAreDrawnUnlessTheAboutPanelCoversThem) {
    buildMainScreen(pc.machine.gfx, app.images);
    app.hourCount = 11;
    app.tenMinuteCount = 4;
    feed({10});
    EXPECT_TRUE(textShown(pc.machine.gfx, 325, 325, "Detected Echoe(s) Hour: 12", BLACK));
    EXPECT_TRUE(textShown(pc.machine.gfx, 325, 335, "Detected Echoe(s) 10mn: 5", BLACK));

    app.language = "FR";
    app.aboutShown = true;
    const Image before = pc.machine.gfx.grabImage(320, 110, 575, 347);
    app.deadTimeLeft = 0;
    feed({10});
    EXPECT_EQ(app.hourCount, 13);
    EXPECT_EQ(app.tenMinuteCount, 6);
    EXPECT_EQ(pc.machine.gfx.grabImage(320, 110, 575, 347).pixels, before.pixels);

    app.aboutShown = false;
    drawCounters(pc.machine.gfx, app, app, app, app.images);
    EXPECT_TRUE(textShown(pc.machine.gfx, 325, 325, "Echo(s) détecté(s) Heure: 13"_cp437, BLACK));
    EXPECT_TRUE(textShown(pc.machine.gfx, 325, 335, "Echo(s) détecté(s) 10mn : 6"_cp437, BLACK));
    // The patch under the numbers removes the old digits.
    EXPECT_FALSE(textShown(pc.machine.gfx, 325, 325, "Echo(s) détecté(s) Heure: 12"_cp437, BLACK));
}

TEST_F(EchoTest, EveryEchoSaveWritesTheHourlyFileOnlyInThatMode) {
    buildMainScreen(pc.machine.gfx, app.images);
    prepareDayFiles(pc.machine, app);
    const std::string path = "pelkorv7/datas/sta/05012004.sta";
    const std::string untouched = drive.read(path);

    app.saveInterval = 15;
    feed({10});
    EXPECT_EQ(app.hourCount, 1);
    EXPECT_EQ(drive.read(path), untouched);

    app.saveInterval = 0;
    app.deadTimeLeft = 0;
    feed({10});
    const auto lines = readAllLines(drive.read(path));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[14], "14;2");
    EXPECT_EQ(lines[13], "13;?");
    // The histogram drawn after the save shows the hour's new count above its bar.
    EXPECT_EQ(app.hourlyCounts[14], 2);
    EXPECT_TRUE(textShown(pc.machine.gfx, 35 + 23 * 14 + 16, 455 - 2 - 11, "2", BLACK));
}

}  // namespace
}  // namespace pk7
