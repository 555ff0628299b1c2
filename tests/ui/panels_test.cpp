/*
 * Checks, pixel by pixel, what the panel drawing functions and StationScreen leave in the
 * framebuffer. The tests set fields of the application state, draw, and compare with an
 * expectation built from a copy of the framebuffer, over which a stored image is blitted and the
 * text written in a known colour. The fixture owns one framebuffer and one state per test, so a
 * test that draws in a loop has to paint over or restore what the previous round left. The scans
 * per save are checked as a number, by calling settleScansPerSave directly.
 */
#include "ui/panels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/panel_steps.h"
#include "core/station_screen.h"
#include "platform/cp437.h"
#include "ui/main_screen.h"

namespace pk7 {
namespace {

// The main screen built in a framebuffer of its own, so the panels have their images and their
// grey panel to draw on: painting needs no drive C.
class PanelsTest : public ::testing::Test {
  protected:
    // The main screen has to be built before a test draws, because building it also fills
    // app.images, from which the tests take their empty boxes and patches. A test that sets no
    // language gets the English texts.
    void SetUp() override {
        gfx.clearScreen();
        paintBackground(gfx);
        buildMainScreen(gfx, app.images);
        app.language = "GB";
    }

    // `text` in `colour` at (x, y) over what the screen showed in `before`: the text's cells
    // must match exactly.
    void expectText(const Graphics& before, int x, int y, std::string_view text, int colour) {
        // Working on a copy of `before` means the pixels between the strokes are compared too, so
        // a wrong background fails like a wrong glyph. The width is 8 pixels per byte: "120"
        // checks 24 by 8 pixels. Accented texts must therefore come in CP437, where é is one byte.
        // A failed ASSERT leaves this helper, not the test that called it.
        Graphics expected = before;
        expected.setDrawColor(colour);
        expected.drawText(x, y, text);
        const int width = 8 * static_cast<int>(text.size());
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < width; ++col)
                ASSERT_EQ(gfx.pixel(x + col, y + row), expected.pixel(x + col, y + row))
                    << "text \"" << text << "\" at " << x + col << "," << y + row;
    }

    // Nothing but `colour` in the rectangle.
    int countOther(int x1, int y1, int x2, int y2, int colour) const {
        // Both corners belong to the rectangle. The result is a number of pixels: 0 means one
        // uniform colour, and a full line across the trace area, x 30 to 285, counts 256.
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += gfx.pixel(x, y) != colour;
        return n;
    }

    Graphics gfx;
    AppState app;
};

// topRow is the highest painted row, 220 minus 0.68 times the value, rounded. For 70 that is 47.6,
// so 48 and row 172; for 120 it is 81.6, so 82 and row 138. A value of 0 still paints row 220
// itself.
struct GaugeCase {
    ThresholdSide which;
    int value;
    int topRow;
};

TEST_F(PanelsTest, GaugeCoversRowsFromItsHeightDownToRow220) {
    const GaugeCase cases[] = {
        {ThresholdSide::High, 70, 172}, {ThresholdSide::High, 120, 138},
        {ThresholdSide::High, 0, 220},  {ThresholdSide::Low, 70, 172},
        {ThresholdSide::Low, 120, 138}, {ThresholdSide::Low, 0, 220},
        {ThresholdSide::High, 1, 219},  // 0.68 rounds to 1
    };
    for (const GaugeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.which == ThresholdSide::High ? "high " : "low ") << c.value);
        // The white area is larger than both gauges together, so paint that strays above, below,
        // beside or into the other gauge is caught.
        gfx.setFill(WHITE);
        gfx.fillRect(300, 100, 500, 250);
        drawThresholdGauge(gfx, c.which, c.value, BLUE);
        EXPECT_EQ(gfx.drawColor(), BLUE);
        // A bar is 17 columns wide: 376 to 392 for the high side, 451 to 467 for the low side.
        const int first = c.which == ThresholdSide::High ? 376 : 451, last = first + 16;
        for (int y = 100; y <= 250; ++y)
            for (int x = 300; x <= 500; ++x) {
                const bool bar = x >= first && x <= last && y >= c.topRow && y <= 220;
                ASSERT_EQ(gfx.pixel(x, y), bar ? BLUE : WHITE) << x << "," << y;
            }
    }
}

// A gauge paints its own bar and nothing above it, so going from 120 down to 70 needs the old
// value drawn in white first. Without that pass rows 138 to 171 would stay blue. Column 384 is the
// middle of the high bar.
TEST_F(PanelsTest, WhiteGaugeErasesTheOldBarDownToTheNewOne) {
    drawThresholdGauge(gfx, ThresholdSide::High, 120, BLUE);
    drawThresholdGauge(gfx, ThresholdSide::High, 120, WHITE);
    drawThresholdGauge(gfx, ThresholdSide::High, 70, BLUE);
    for (int y = 138; y <= 220; ++y) EXPECT_EQ(gfx.pixel(384, y), y >= 172 ? BLUE : WHITE) << y;
}

TEST_F(PanelsTest, ThresholdValueIsRedrawnOverItsPatch) {
    // A three-digit value at the panel's position, then a one-digit value at the decrease position.
    gfx.setDrawColor(BLUE);
    gfx.drawText(340, 176, "120");
    gfx.drawText(415, 176, "120");
    app.highThreshold = 7;
    app.lowThreshold = 9;
    // Taken while both old "120" are on the screen and then covered by the patches, this is the
    // background on which the new digits must stand.
    Graphics before = gfx;
    before.blitImage(339, 175, app.images.valuePatch);
    before.blitImage(415, 175, app.images.valuePatch);
    // After a decrease the values do not stand where the full panel puts them: the high one moves
    // from 340,176 to 339,175 and the low one from 415,176 to 416,176.
    showThresholdValue(gfx, app, app.images, ThresholdSide::High, ThresholdStep::Down);
    showThresholdValue(gfx, app, app.images, ThresholdSide::Low, ThresholdStep::Down);
    EXPECT_EQ(gfx.drawColor(), BLUE);
    expectText(before, 339, 175, "7", BLUE);
    expectText(before, 416, 176, "9", BLUE);
    // Nothing of "120" is left: the patches hold only the new digits.
    Graphics expected = before;
    expected.setDrawColor(BLUE);
    expected.drawText(339, 175, "7");
    expected.drawText(416, 176, "9");
    // The scan runs across both patches and the gap between them, so leftovers of the old digits
    // beside the new ones are found as well.
    for (int y = 175; y <= 185; ++y)
        for (int x = 339; x <= 445; ++x)
            ASSERT_EQ(gfx.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

struct LanguageCase {
    const char* language;
    bool french;
};

// Of these values just the exact "FR" gives French texts. Lower case, an unknown mark and an empty
// string fall back to English.
constexpr LanguageCase LANGUAGES[] = {
    {"GB", false}, {"FR", true}, {"}", false}, {"fr", false}, {"", false}};

TEST_F(PanelsTest, ThresholdPanelShowsBothBoxesWithLabelsValuesGaugesAndLines) {
    for (const LanguageCase& lang : LANGUAGES) {
        SCOPED_TRACE(lang.language);
        app.language = lang.language;
        // The upper line lies the high threshold below the reference level, 128 - 70 = 58, and the
        // lower line the low threshold above it, 128 + 120 = 248. A level is drawn at row 100 +
        // level.
        app.highThreshold = 70;
        app.lowThreshold = 120;
        app.referenceLevel = 128;
        drawThresholdPanel(gfx, app, app, app.images);
        EXPECT_EQ(gfx.drawColor(), LIGHT_GREEN);

        // Fresh boxes over a copy of the result give the background for the label and value
        // checks; outside the boxes the copy equals what was drawn.
        Graphics boxes = gfx;
        boxes.blitImage(325, 120, app.images.thresholdBoxImage);
        boxes.blitImage(400, 120, app.images.thresholdBoxImage);
        if (lang.french) {
            expectText(boxes, 330, 125, "Seuil", BLACK);
            expectText(boxes, 407, 125, "Seuil", BLACK);
            expectText(boxes, 405, 140, " Bas", BLACK);
            expectText(boxes, 330, 140, " Haut", BLACK);
        } else {
            expectText(boxes, 329, 125, "Thres.", BLACK);
            expectText(boxes, 405, 125, "Thres.", BLACK);
            expectText(boxes, 405, 140, " Low", BLACK);
            expectText(boxes, 330, 140, " High", BLACK);
        }
        expectText(boxes, 340, 176, "70", BLUE);
        expectText(boxes, 415, 176, "120", BLUE);
        EXPECT_EQ(gfx.pixel(384, 172), BLUE);
        EXPECT_EQ(gfx.pixel(384, 171), WHITE);
        EXPECT_EQ(gfx.pixel(459, 138), BLUE);
        EXPECT_EQ(gfx.pixel(459, 137), boxes.pixel(459, 137));  // the up arrow's face
        // Upper line at level 58 (y 158); the lower one at level 248 (y 348).
        for (int x = 30; x <= 285; ++x) {
            ASSERT_EQ(gfx.pixel(x, 158), MAGENTA) << x;
            ASSERT_EQ(gfx.pixel(x, 348), MAGENTA) << x;
        }
        // The line must stop at column 285 and leave the cyan column next to it alone.
        EXPECT_EQ(gfx.pixel(286, 158), CYAN);
        EXPECT_EQ(countOther(30, 228, 285, 228, BLACK), 0);  // no reference line here
        // Takes the two lines away again, so that the next language has to draw its own.
        gfx.blitImage(30, 100, app.images.traceBackground);
    }
}

// A line is drawn when its level lies strictly between 0 and 255. In both halves one threshold
// hits a limit and the other does not, so exactly one line of 256 pixels may stand on the black
// trace area.
TEST_F(PanelsTest, ThresholdPanelDrawsNoLineAtOrBeyondTheLevelLimits) {
    app.referenceLevel = 70;
    app.highThreshold = 70;  // level 0
    app.lowThreshold = 120;  // level 190
    drawThresholdPanel(gfx, app, app, app.images);
    EXPECT_EQ(countOther(30, 100, 285, 356, BLACK), 256);
    EXPECT_EQ(countOther(30, 290, 285, 290, MAGENTA), 0);
    // Without this the line at row 290 would still be there and the second count would be 512.
    gfx.blitImage(30, 100, app.images.traceBackground);
    app.referenceLevel = 200;
    // Here the lower line drops out, 200 + 55 = 255, while the upper one stays: 200 - 120 = 80, at
    // row 180.
    app.lowThreshold = 55;    // level 255
    app.highThreshold = 120;  // level 80
    drawThresholdPanel(gfx, app, app, app.images);
    EXPECT_EQ(countOther(30, 100, 285, 356, BLACK), 256);
    EXPECT_EQ(countOther(30, 180, 285, 180, MAGENTA), 0);
}

// The delay is points times period, and the count is 3600 divided by it, before the delay is
// rounded for display: 20 points of 6/256 s are 0.46875 s, shown as 0.47s, and give 7680/h, where
// 0.47 would give 7660. No perHour means that neither label nor number appears.
struct DelayCase {
    int delayPoints;
    double pointPeriod;
    const char* seconds;
    std::optional<std::string> perHour;
};

TEST_F(PanelsTest, DelayPanelShowsSecondsAndCountPerHour) {
    const DelayCase cases[] = {
        {10, 0.5, "5.00s", "720/h"},         {10, 0.25, "2.50s", "1440/h"},
        {128, 0.25, "32.00s", "113/h"},  // 112.5 rounds away from zero
        {255, 50.0 / 256, "49.80s", "72/h"}, {0, 0.5, "0.00s", std::nullopt},
        {10, 0.0, "0.00s", std::nullopt},    // no period known yet: no count either
        {36, 8.0 / 256, "1.13s", "3200/h"},  // 1.125 s: the half goes up, not to the even digit
        {20, 6.0 / 256, "0.47s", "7680/h"},  // 0.46875 s
    };
    for (const DelayCase& c : cases) {
        for (const LanguageCase& lang : LANGUAGES) {
            SCOPED_TRACE(testing::Message() << c.delayPoints << " points of " << c.pointPeriod
                                            << " s, language \"" << lang.language << "\"");
            app.language = lang.language;
            app.delayPoints = static_cast<std::int16_t>(c.delayPoints);
            app.pointPeriod = c.pointPeriod;
            // A previous, longer drawing must not show through.
            gfx.setDrawColor(RED);
            gfx.drawText(495, 140, "88888888");
            StationScreen(gfx, app).delayPanel();

            Graphics box = gfx;
            box.blitImage(490, 120, app.images.delayBoxImage);
            expectText(box, 495, 125, lang.french ? "Délai"_cp437 : "Delay", BLACK);
            expectText(box, 495, 140, c.seconds, BLUE);
            // Looks at the cells behind the seconds. "5.00s" ends at column 534, leaving 535 to
            // 539 to check; "32.00s" reaches 542, so there the loop has nothing to do.
            for (int y = 140; y <= 147; ++y)
                for (int x = 495 + 8 * static_cast<int>(std::string(c.seconds).size()); x <= 539;
                     ++x)
                    ASSERT_EQ(gfx.pixel(x, y), WHITE) << x << "," << y;
            if (c.perHour) {
                expectText(box, 500, 163, lang.french ? "Compt." : "Count", BLACK);
                expectText(box, 500, 172, *c.perHour, BLUE);
            } else {
                // A delay of zero has no count per hour, and its part of the box must be blank,
                // including any count from the round before.
                EXPECT_EQ(countOther(491, 155, 557, 183, WHITE), 0);
            }
        }
    }
}

TEST_F(PanelsTest, SaveIntervalPanelMarksTheCurrentChoiceOnly) {
    const int boxes[] = {370, 440, 510, 562};
    struct Case {
        int minutes;
        int markedBox;  // index into boxes, -1 for none
    };
    // 45 minutes is not one of the choices, so no box may carry an X.
    const Case cases[] = {{0, 0}, {15, 1}, {30, 2}, {60, 3}, {45, -1}};
    // The panel draws nothing while the scan time is unknown, so these tests must mark it as
    // known.
    app.scanTimeKnown = SCAN_TIME_KNOWN;
    app.scanTime = 40;
    // Start from a marked box, so the next drawing has to remove the mark.
    app.saveInterval = 60;
    StationScreen(gfx, app).saveIntervalPanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        app.saveInterval = static_cast<std::int16_t>(c.minutes);
        StationScreen(gfx, app).saveIntervalPanel();
        for (int i = 0; i < 4; ++i) {
            // Laying an empty box over the result gives the unmarked look. Comparing the full 13
            // by 13 pixels shows that the X of the previous choice is gone.
            Graphics empty = gfx;
            empty.blitImage(boxes[i], 260, app.images.checkBoxImage);
            if (i == c.markedBox) {
                expectText(empty, boxes[i] + 3, 263, "X", BLACK);
            } else {
                for (int y = 260; y <= 272; ++y)
                    for (int x = boxes[i]; x <= boxes[i] + 12; ++x)
                        ASSERT_EQ(gfx.pixel(x, y), empty.pixel(x, y))
                            << "box " << i << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PanelsTest, SaveIntervalPanelTextsFollowTheLanguage) {
    app.scanTimeKnown = SCAN_TIME_KNOWN;
    app.scanTime = 40;
    for (const LanguageCase& lang : LANGUAGES) {
        SCOPED_TRACE(lang.language);
        app.language = lang.language;
        // Greys out the whole panel strip, so that no text of the previous language can satisfy
        // the checks below.
        gfx.setDrawColor(LIGHT_GREY);
        for (int x = 321; x <= 574; ++x) gfx.drawLine(x, 248, x, 274);
        const Graphics before = gfx;
        StationScreen(gfx, app).saveIntervalPanel();
        expectText(before, 325, 250,
                   lang.french ? "Sauvegarde des Données à"_cp437 : "Saving Data at Time", BLACK);
        // The labels stand to the left of the boxes they belong to: this one at 325 goes with the
        // box at 370, "15 MN" with 440, "30 MN" with 510 and "1 h" with 562.
        expectText(before, 325, 263, lang.french ? "Perm." : "Every", BLACK);
        expectText(before, 396, 263, "15 MN", BLACK);
        expectText(before, 466, 263, "30 MN", BLACK);
        expectText(before, 536, 263, "1 h", BLACK);
    }
}

// The result is minutes times 60 divided by the scan time: 900 / 40 = 22.5 becomes 23, 3600 / 7 =
// 514.3 becomes 514 and 3600 / 47 = 76.6 becomes 77. An interval of 0 gives 0.
TEST_F(PanelsTest, ScansPerSaveIsTheIntervalInScansRoundedHalfAway) {
    struct Case {
        int minutes, scanTime, expected;
    };
    const Case cases[] = {
        {15, 40, 23},  // 22.5
        {0, 40, 0},   {30, 40, 45}, {60, 7, 514},
        {60, 47, 77}, {15, 0, 900},  // a scan time of 0 counts as one second
    };
    app.scanTimeKnown = SCAN_TIME_KNOWN;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutes << " min, " << c.scanTime << " s");
        app.saveInterval = static_cast<std::int16_t>(c.minutes);
        app.scanTime = static_cast<std::int16_t>(c.scanTime);
        settleScansPerSave(app);
        EXPECT_EQ(app.scansPerSave, c.expected);
    }
}

TEST_F(PanelsTest, SaveIntervalPanelDoesNothingWhileTheScanTimeIsUnknown) {
    app.scanTimeKnown = SCAN_TIME_UNKNOWN;
    app.scanTime = 40;
    app.saveInterval = 15;
    // With a known scan time these settings would give 23, so a 99 that survives shows that the
    // value was not computed.
    app.scansPerSave = 99;
    const Graphics before = gfx;
    settleScansPerSave(app);
    StationScreen(gfx, app).saveIntervalPanel();
    EXPECT_EQ(app.scansPerSave, 99);
    EXPECT_EQ(gfx.pixels(), before.pixels());
}

TEST_F(PanelsTest, RawCheckBoxShowsItsXOnlyWhileRecording) {
    app.recordRaw = true;
    drawRawCheckBox(gfx, app, app.images);
    // Covering the X with the stored image gives the unmarked box, against which the second
    // drawing, with recording off, is compared in full.
    Graphics empty = gfx;
    empty.blitImage(490, 228, app.images.rawCheckImage);
    expectText(empty, 493, 231, "X", BLACK);
    EXPECT_EQ(gfx.pixel(526, 233), empty.pixel(526, 233));  // the "RAW" label stays

    app.recordRaw = false;
    drawRawCheckBox(gfx, app, app.images);
    for (int y = 228; y <= 240; ++y)
        for (int x = 490; x <= 536; ++x)
            ASSERT_EQ(gfx.pixel(x, y), empty.pixel(x, y)) << x << "," << y;
}

}  // namespace
}  // namespace pk7
