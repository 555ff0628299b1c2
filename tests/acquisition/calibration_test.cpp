/*
 * Drives calibrateSampling through a virtual PC whose port 0 holds a scripted box, so a test
 * decides the level that each sampling window returns. A test fills the script, runs the
 * calibration to its end, then checks the returned Flow, the AppState, the read counts the box
 * recorded and the pixels drawn. The box counts windows by its own record, and keys can be tied to
 * a window number, which is how a run that would otherwise go on is stopped at a known point.
 */
#include "acquisition/calibration.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/scan.h"
#include "core/acquisition_steps.h"
#include "files/text_lines.h"
#include "platform/cp437.h"
#include "platform/virtual/virtual_pc.h"
#include "state/numbers.h"
#include "tests/support/app_state_builder.h"
#include "tests/support/key_bytes.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_drive.h"
#include "ui/main_screen.h"
#include "ui/scan_view.h"

namespace pk7 {
namespace {

using test::countColour;
using test::textShown;

// An interface box whose windows give scripted levels; it remembers the reads asked of each
// window and types keys when a given window is sampled.
class ScriptedBox final : public PortBackend {
  public:
    // Keeps only a reference, so the PC must outlive the box; it does here because the box is
    // handed to that PC's own ports.
    explicit ScriptedBox(VirtualPc& pc) : pc_(pc) {}

    void add(int count, int level) { levels.insert(levels.end(), count, level); }

    std::uint8_t readModemStatus() override { return 0; }
    void writeModemControl(std::uint8_t value) override { controlWrites.push_back(value); }
    // The request is recorded before its number is taken, so windows count from 1 and window 1
    // gets levels[0]. Keys are scheduled at the current virtual time, which makes them arrive
    // while this window is being sampled.
    std::int64_t countRisingEdges(std::int64_t reads) override {
        windowReads.push_back(reads);
        const std::size_t window = windowReads.size();
        if (auto typed = keysAtWindow.find(window); typed != keysAtWindow.end())
            pc_.input.scheduleKeys(pc_.clock.now(), typed->second);
        return window <= levels.size() ? levels[window - 1] : rest;
    }

    std::vector<int> levels;  // level of window 1, 2, ...
    int rest = 0;             // level of every window after the script
    std::map<std::size_t, std::string> keysAtWindow;
    // Also serves as the window counter: clearing it restarts the script at window 1, which tests
    // with several cases in one box rely on.
    std::vector<std::int64_t> windowReads;
    std::vector<std::uint8_t> controlWrites;

  private:
    VirtualPc& pc_;
};

using test::ESC;

class CalibrationTest : public ::testing::Test {
  protected:
    // The raw pointer is taken before the move, because afterwards the local unique_ptr no longer
    // holds the box. The tests reach the script and the records through it.
    CalibrationTest() : pc(drive.root(), {2004, 1, 5, 14, 5, 0}) {
        auto scripted = std::make_unique<ScriptedBox>(pc);
        box = scripted.get();
        pc.ports.attach(0, std::move(scripted));
        test::AppStateBuilder().port("COM1").language("GB").thresholds(70, 70).applyTo(app);
    }

    Flow calibrate(CalibrationEntry entry = CalibrationEntry::FromConfiguration) {
        return calibrateSampling(pc.machine, app, entry);
    }

    Graphics& gfx() { return pc.machine.gfx; }

    // Must stay declared before pc, which is built from its root directory; members are
    // initialised in declaration order.
    test::TestDrive drive;
    VirtualPc pc;
    AppState app;
    ScriptedBox* box = nullptr;
};

// An empty script leaves each level at rest, 0, so each average is 0 / 5 + 1 = 1 and the window
// keeps growing until the limit makes the calibration fail.
TEST_F(CalibrationTest, WithoutABoxTheWindowGrowsUntilItFails) {
    buildMainScreen(pc.machine.gfx, app.images);
    EXPECT_EQ(calibrate(), Flow::InterfaceFailure);
    EXPECT_DOUBLE_EQ(app.calibrationAverage, 1);

    // Six windows per averaging step, each step 101 reads longer, 1101 above 30000 reads.
    const auto& reads = box->windowReads;
    ASSERT_FALSE(reads.empty());
    ASSERT_EQ(reads.size() % 6, 0u);
    EXPECT_EQ(reads.front(), 128);
    for (std::size_t i = 6; i < reads.size(); i += 6) {
        for (std::size_t k = 1; k < 6; ++k) ASSERT_EQ(reads[i + k], reads[i]) << i;
        const std::int64_t previous = reads[i - 1];
        ASSERT_EQ(reads[i] - previous, previous > 30000 ? 1101 : 101) << i;
        ASSERT_LT(previous, 60000) << "steps go on only below the limit";
    }
    // 128 + 296 * 101 = 30024, then 28 * 1101 more: the first step at or above 60000.
    EXPECT_EQ(reads.back(), 60852);
    // One step at 128 reads, 296 steps that each add 101 and 28 that each add 1101 make 325 steps.
    EXPECT_EQ(reads.size(), 325u * 6);
    EXPECT_DOUBLE_EQ(app.samplingCount, 60852);
    EXPECT_TRUE(textShown(gfx(), 450, 75, " 60852", BLACK));

    // Every full calibration scan advanced the sample counters by 255.
    EXPECT_EQ(app.tracePos, static_cast<std::int16_t>(reads.size() % 255));
    EXPECT_DOUBLE_EQ(app.rawSampleTotal, 255.0 * static_cast<double>(reads.size() / 255));
    EXPECT_DOUBLE_EQ(app.lastSampleTotal, app.rawSampleTotal);
}

// Each case scripts whole averaging steps and stops on the last one, so the state checked is the
// one that step left behind.
TEST_F(CalibrationTest, EachAveragingStepMovesTheWindowByItsBand) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> points;  // (count, level) runs
        double average;
        double samplingCount;
        int averageSpan;
        bool fineTuning;
    };
    // A step sums averageSpan + 1 levels but divides by averageSpan, then adds 1: six windows of
    // 124 give 744 / 5 + 1 = 149.8. The window also gains 1 whatever its band, so 105 (average
    // 127) moves 128 by 10 + 1 to 139. Twenty steps at level 0 give 128 + 20 * 101 = 2148, enough
    // for the later cut of 2000 to stay above zero. Once fine tuning starts, a step takes 30
    // windows, hence the runs of 30.
    const std::vector<Case> cases = {
        {"124: only +1", {{6, 124}}, 124 * 6 / 5.0 + 1, 129, 5, false},
        {"105: +10, fine phase", {{6, 105}}, 127, 139, 29, true},
        {"0 twenty times, then 130: -2000", {{120, 0}, {6, 130}}, 157, 2148 - 2000 + 1, 5, false},
        {"fine, then 146: -2000, coarse again",
         {{120, 0}, {6, 105}, {30, 146}},
         146 * 30 / 29.0 + 1,
         2159 - 2000 + 1,
         5,
         false},
        {"fine, then 119: +100, still fine",
         {{6, 105}, {30, 119}},
         119 * 30 / 29.0 + 1,
         240,
         29,
         true},
        {"fine, then 133: only +1", {{6, 105}, {30, 133}}, 133 * 30 / 29.0 + 1, 140, 29, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->levels.clear();
        box->windowReads.clear();
        box->keysAtWindow.clear();
        for (auto [count, level] : c.points) box->add(count, level);
        // Esc arrives in the last scripted window. The step that window completes is still
        // evaluated, so the average and the new window size can be checked after the shutdown.
        box->keysAtWindow[box->levels.size()] = ESC;
        // The same AppState serves all the cases, so the trace position is put back by hand.
        app.tracePos = 0;
        app.prevTracePos = 0;

        EXPECT_EQ(calibrate(), Flow::ShutdownPoint);
        EXPECT_EQ(box->windowReads.size(), box->levels.size());
        EXPECT_NEAR(app.calibrationAverage, c.average, 1e-9);
        EXPECT_DOUBLE_EQ(app.samplingCount, c.samplingCount);
        EXPECT_EQ(app.averageSpan, c.averageSpan);
        EXPECT_EQ(app.fineTuning, c.fineTuning);
        EXPECT_TRUE(
            textShown(gfx(), 450, 75, rightAligned(roundHalfAway(c.samplingCount), 6), BLACK));
    }
}

// The first step averages 127 and starts the fine phase, with the window at 139. The second gives
// 127 * 30 / 29 + 1 = 132.38, between 130 and 135, which ends the calibration with that average
// rounded to 132 as the reference level.
TEST_F(CalibrationTest, AnAverageInTheTargetBandOfTheFinePhaseSucceeds) {
    buildMainScreen(pc.machine.gfx, app.images);
    box->add(6, 105);
    box->add(30, 127);
    box->rest = 200;  // would take the calibration elsewhere, were it to go on

    EXPECT_EQ(calibrate(), Flow::Continue);
    ASSERT_EQ(box->windowReads.size(), 36u);
    EXPECT_EQ(box->windowReads[5], 128);
    EXPECT_EQ(box->windowReads[6], 139);
    EXPECT_EQ(box->windowReads[35], 139);
    // The closing step still adds its 1 to the window, so 140 is kept although the levels were
    // measured with 139 reads.
    EXPECT_NEAR(app.calibrationAverage, 127 * 30 / 29.0 + 1, 1e-9);
    EXPECT_DOUBLE_EQ(app.samplingCount, 140);
    EXPECT_EQ(app.referenceLevel, 132);
    const auto settings = readAllLines(drive.read("pelkorv7/PK7.CFG"));
    ASSERT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings[1], "   140");

    // The trace window is emptied, the reference label covered in cyan and the control panel
    // repainted empty.
    EXPECT_EQ(countColour(gfx(), 30, 100, 285, 356, BLACK), 256 * 257);
    EXPECT_EQ(countColour(gfx(), 290, 220, 318, 280, CYAN), 29 * 61);
    EXPECT_EQ(countColour(gfx(), 320, 110, 575, 346, LIGHT_GREY), 256 * 237);
    EXPECT_EQ(countColour(gfx(), 319, 109, 576, 109, WHITE), 258);
}

TEST_F(CalibrationTest, PreparationFramesTheTraceAndPowersTheBox) {
    for (const char* language : {"GB", "FR"}) {
        SCOPED_TRACE(language);
        // A new PC for each language starts with its own screen, so text drawn in the first pass
        // cannot satisfy the checks of the second.
        VirtualPc fresh(drive.root(), {2004, 1, 5, 14, 5, 0});
        auto scripted = std::make_unique<ScriptedBox>(fresh);
        ScriptedBox& freshBox = *scripted;
        fresh.ports.attach(0, std::move(scripted));
        AppState state;
        state.portBase = 0x3F8;
        state.language = language;
        // Set beforehand so that the 0 expected after the run shows that the preparation cleared
        // it.
        state.scanTimeKnown = SCAN_TIME_KNOWN;
        buildMainScreen(fresh.machine.gfx, state.images);
        freshBox.rest = 10;  // far from the mid-scale line
        // Stopping in the first window leaves a single trace point, so the frame and labels are
        // checked almost as the preparation drew them.
        freshBox.keysAtWindow[1] = ESC;
        fresh.machine.gfx.setDrawColor(BLACK);
        fresh.machine.gfx.drawText(110, 75, "Acquisition without recording in RAW  file");
        const VirtualTimeUs before = fresh.clock.now();

        EXPECT_EQ(calibrateSampling(fresh.machine, state, CalibrationEntry::FromConfiguration),
                  Flow::ShutdownPoint);
        const Graphics& screen = fresh.machine.gfx;
        const bool french = std::string_view(language) == "FR";
        EXPECT_EQ(state.scanTimeKnown, 0);
        EXPECT_EQ(freshBox.controlWrites, std::vector<std::uint8_t>{3});
        EXPECT_GE(fresh.clock.now() - before, 1'000'000);
        const std::string_view title = french
                                           ? "Réglage de l'échantillonnage (Max 60000) : "_cp437
                                           : "Sampling Adjustment           (Max 60000) : "_cp437;
        EXPECT_TRUE(textShown(screen, 110, 75, title, BLACK));
        // The title stands alone: the message that stood in the status strip is gone.
        Graphics alone;
        // Draws the expected strip on a separate screen and compares pixels, since finding the
        // title alone would not reveal remains of the older message around it. The compared area
        // stops at x 448, short of the read count drawn from x 450.
        alone.setFill(LIGHT_GREY);
        alone.fillRect(110, 65, 608, 85);
        alone.setDrawColor(BLACK);
        alone.drawText(110, 75, title);
        EXPECT_EQ(screen.grabImage(110, 65, 448, 85).pixels,
                  alone.grabImage(110, 65, 448, 85).pixels);
        EXPECT_TRUE(textShown(screen, 295, 225,
                              french ? "◄ Niveau de Référence"_cp437 : "◄ Reference Level"_cp437,
                              BLACK));
        EXPECT_TRUE(
            textShown(screen, 100, 325, french ? "Patientez S.V.P" : "Wait Please... ", WHITE));
        EXPECT_EQ(countColour(screen, 28, 98, 287, 98, WHITE), 260);
        EXPECT_EQ(countColour(screen, 287, 98, 287, 358, WHITE), 261);
        EXPECT_EQ(countColour(screen, 29, 99, 29, 357, WHITE), 259);
        EXPECT_EQ(countColour(screen, 31, 227, 285, 227, CYAN), 255);
        // The first point is red; the right of the work area is cleared to cyan.
        EXPECT_EQ(screen.pixel(30, 110), RED);
        EXPECT_EQ(screen.pixel(300, 150), CYAN);
    }
}

TEST_F(CalibrationTest, ExitKeysEndItAndOtherKeysAreDropped) {
    struct Case {
        std::string keys;
        std::uint8_t keyCode;
    };
    // The character code of "-" is 45, the same number as the scan code of Alt+X, and keyCode does
    // not tell them apart, so a plain minus ends the calibration too.
    const Case cases[] = {{ESC, 27}, {test::ALT_X, 45}, {test::ALT_Q, 16}, {"-", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keyCode));
        box->windowReads.clear();
        // The keys at windows 2 to 4 must not stop the run. The exit key comes at window 9, in the
        // middle of the second averaging step, so the count of 9 also shows that keys are acted on
        // without waiting for a step to finish.
        box->keysAtWindow = {{2, "a"}, {3, test::F2}, {4, test::ALT_R}, {9, c.keys}};
        app.tracePos = 0;
        app.prevTracePos = 0;
        EXPECT_EQ(calibrate(), Flow::ShutdownPoint);
        EXPECT_EQ(app.keyCode, c.keyCode);
        EXPECT_EQ(box->windowReads.size(), 9u);
    }
}

TEST_F(CalibrationTest, RecalibrationStartsAt128InPlaceWithoutPowerUp) {
    // A saturated scan has just ended: the first point arrives at x 285 in the scan's colour.
    app.samplingCount = 6600;
    app.scanTimeKnown = SCAN_TIME_KNOWN;
    // With all the points at 255 the scan's mean is saturated, which is what makes endOfScan ask
    // for a recalibration.
    app.traceLevels.fill(255);
    app.tracePos = 255;
    app.prevTracePos = 254;
    app.prevLevel = 255;
    ASSERT_EQ(endOfScan(pc.machine, app), Flow::Recalibrate);
    box->add(6, 105);
    box->add(30, 127);
    gfx().setFill(LIGHT_GREY);
    // Paints the status strip in one colour first, so that a title written by mistake would lower
    // the grey count taken below.
    gfx().fillRect(110, 65, 608, 85);
    const VirtualTimeUs before = pc.clock.now();

    EXPECT_EQ(calibrate(CalibrationEntry::Recalibration), Flow::Continue);
    ASSERT_FALSE(box->windowReads.empty());
    EXPECT_EQ(box->windowReads.front(), 128);
    EXPECT_TRUE(box->controlWrites.empty());
    // The run from the configuration takes at least this long in virtual time; staying under it
    // shows that the power-up wait was skipped.
    EXPECT_LT(pc.clock.now() - before, 1'000'000);
    EXPECT_EQ(app.scanTimeKnown, 100);
    // This fixture has no trace background, so the wipes leave the points visible.
    EXPECT_EQ(gfx().pixel(284, 355), LIGHT_GREEN);
    // Level 105 is drawn at y 205. The first window still lands on point 255, x 285, and the next
    // ones start again from the left at x 30 and 31.
    EXPECT_EQ(gfx().pixel(285, 205), LIGHT_GREEN);
    EXPECT_EQ(gfx().pixel(30, 205), RED);
    EXPECT_EQ(gfx().pixel(31, 205), RED);
    // No preparation: no title in the status strip, no frame, no cleared work area.
    EXPECT_EQ(countColour(gfx(), 110, 65, 440, 85, LIGHT_GREY), 331 * 21);
    EXPECT_EQ(gfx().pixel(28, 98), BLACK);
    EXPECT_EQ(gfx().pixel(300, 150), BLACK);
}

}  // namespace
}  // namespace pk7
