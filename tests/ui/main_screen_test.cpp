/*
 * Checks the start-up screen and the image templates cut for later use, pixel by pixel, against
 * fixed coordinates and colours. The fixture paints the background and builds the screen in
 * memory; the tests then read the screen from `pc.gfx` and the templates from `app.images`. Where
 * text is involved, the expected picture is drawn separately on a second Graphics and compared.
 * The painting helpers are tested on machines of their own, and the last fixture test compares the
 * whole screen with a stored PNG.
 */
#include "ui/main_screen.h"

#include <gtest/gtest.h>

#include "platform/machine.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/support/test_drive.h"

namespace pk7 {
namespace {

// Both corners belong to the rectangle: {30, 6, 608, 57} is 579 columns by 52 rows.
struct Rect {
    int x1, y1, x2, y2;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

class MainScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order matters: the frames and panels are painted over the blue background, and the
        // build also fills `app.images`.
        pc.gfx.clearScreen();
        paintBackground(pc.gfx);
        buildMainScreen(pc.gfx, app.images);
    }

    Machine pc;
    AppState app;
};

int pixelOf(const Image& image, int x, int y) {
    // Pixels are stored row by row, so in an image 13 wide the point (2, 1) is element 15. There
    // is no bounds check; callers must stay inside the image.
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// Whether every pixel of the image's rectangle has `colour`.
bool allOf(const Image& image, int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pixelOf(image, x, y) != colour) return false;
    return true;
}

TEST_F(MainScreenTest, EndsWithLightGreyAndEverythingOutsideTheFramesIsBlue) {
    EXPECT_EQ(pc.gfx.drawColor(), LIGHT_GREY);
    const Rect frames[] = {
        {28, 4, 610, 59}, {28, 63, 610, 92}, {28, 98, 610, 358}, {28, 368, 610, 472}};
    // Inside the title bar only the buttons and the title text are not blue.
    const Rect titleInside{30, 6, 608, 57};
    const Rect titleContents[] = {{175, 20, 217, 40}, {255, 20, 297, 40}, {335, 20, 377, 40},
                                  {415, 20, 457, 40}, {495, 20, 537, 40}, {570, 20, 592, 40},
                                  {50, 25, 145, 32}};
    int notBlue = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            bool covered = false;
            for (const Rect& r : frames) covered = covered || r.contains(x, y);
            // Inside the title bar the list of contents replaces the frame test. The point (100,
            // 15) lies in the frame but in no listed item, so it must be blue, while (180, 25) is
            // on a button and is skipped.
            if (titleInside.contains(x, y)) {
                covered = false;
                for (const Rect& r : titleContents) covered = covered || r.contains(x, y);
            }
            if (!covered && pc.gfx.pixel(x, y) != BLUE) ++notBlue;
        }
    // Counting first gives one failure with the number of wrong pixels instead of a message for
    // each.
    EXPECT_EQ(notBlue, 0);
    // The frames themselves: double white lines.
    for (const Rect& r : frames) {
        EXPECT_EQ(pc.gfx.pixel(r.x1, r.y1), WHITE);
        // The inner line runs one pixel inside the outer one. For the first frame the sampled
        // points are (28, 4), (29, 5), (610, 59), (609, 58), (319, 4) and (29, 31).
        EXPECT_EQ(pc.gfx.pixel(r.x1 + 1, r.y1 + 1), WHITE);
        EXPECT_EQ(pc.gfx.pixel(r.x2, r.y2), WHITE);
        EXPECT_EQ(pc.gfx.pixel(r.x2 - 1, r.y2 - 1), WHITE);
        EXPECT_EQ(pc.gfx.pixel((r.x1 + r.x2) / 2, r.y1), WHITE);
        EXPECT_EQ(pc.gfx.pixel(r.x1 + 1, (r.y1 + r.y2) / 2), WHITE);
    }
}

struct RegionCase {
    const char* name;
    Rect area;
    int colour;
    // Areas inside the region that hold other drawings and are left out of the count.
    std::vector<Rect> except;
};

TEST_F(MainScreenTest, RegionsHaveTheirFixedColours) {
    // The work area leaves out the control panel together with its white outline. The panel leaves
    // out only the delay box itself, 69 x 65 pixels from (490, 120), so the grey margin that
    // belongs to that box's template is still checked here.
    const RegionCase regions[] = {
        {"status strip", {30, 65, 608, 90}, LIGHT_GREY, {}},
        {"trace window", {30, 100, 285, 356}, BLACK, {}},
        {"work area right of the trace", {286, 100, 608, 356}, CYAN, {{319, 109, 576, 347}}},
        {"control panel", {320, 110, 575, 346}, LIGHT_GREY, {{490, 120, 558, 184}}},
        {"histogram area", {33, 370, 608, 454}, LIGHT_GREY, {}},
    };
    for (const RegionCase& region : regions) {
        SCOPED_TRACE(region.name);
        int wrong = 0;
        for (int y = region.area.y1; y <= region.area.y2; ++y)
            for (int x = region.area.x1; x <= region.area.x2; ++x) {
                bool skip = false;
                for (const Rect& r : region.except) skip = skip || r.contains(x, y);
                if (!skip && pc.gfx.pixel(x, y) != region.colour) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The panel's white outline on all four sides.
    for (int x = 319; x <= 576; ++x) {
        EXPECT_EQ(pc.gfx.pixel(x, 109), WHITE);
        EXPECT_EQ(pc.gfx.pixel(x, 347), WHITE);
    }
    for (int y = 109; y <= 347; ++y) {
        EXPECT_EQ(pc.gfx.pixel(319, y), WHITE);
        EXPECT_EQ(pc.gfx.pixel(576, y), WHITE);
    }
}

TEST_F(MainScreenTest, HourScaleReadsZeroZeroToTwentyThreeThenH) {
    // The expected labels, drawn in blue over the same grey.
    Graphics expected;
    expected.setFill(LIGHT_GREY);
    expected.fillRect(30, 456, 608, 470);
    expected.setDrawColor(BLUE);
    for (int hour = 0; hour < 24; ++hour) {
        const std::string label = (hour < 10 ? "0" : "") + std::to_string(hour);
        // Hours are 23 pixels apart and each label starts 2 pixels into its hour: hour 0 at 37,
        // hour 23 at 566.
        expected.drawText(35 + 23 * hour + 2, 458, label);
    }
    expected.drawText(585, 458, "(h)");
    for (int y = 456; y <= 470; ++y)
        for (int x = 30; x <= 608; ++x)
            ASSERT_EQ(pc.gfx.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    // White bars on row 455 under each hour, blue ticks on the left edge.
    for (int hour = 0; hour < 24; ++hour) {
        // A bar is 19 pixels wide, which leaves 4 grey ones before the next. Hour 0 has its bar on
        // columns 35 to 53, and hour 1 starts at 58.
        const int x = 35 + 23 * hour;
        EXPECT_EQ(pc.gfx.pixel(x - 1, 455), LIGHT_GREY);
        for (int bx = x; bx <= x + 18; ++bx) EXPECT_EQ(pc.gfx.pixel(bx, 455), WHITE);
        EXPECT_EQ(pc.gfx.pixel(x + 19, 455), LIGHT_GREY);
    }
    for (int y = 405; y <= 455; y += 10)
        for (int x = 30; x <= 32; ++x) EXPECT_EQ(pc.gfx.pixel(x, y), BLUE);
    // Row 410 lies halfway between the ticks at 405 and 415, so a solid blue edge would fail here.
    EXPECT_EQ(pc.gfx.pixel(31, 410), LIGHT_GREY);
}

TEST_F(MainScreenTest, PatchesAndTemplatesHaveTheirSizesAndContents) {
    const ScreenImages& im = app.images;
    struct SizeCase {
        const char* name;
        const Image& image;
        int width, height;
    };
    // traceBackground has the size of the trace window on the screen, columns 30 to 285 by rows
    // 100 to 356.
    const SizeCase sizes[] = {
        {"valuePatch", im.valuePatch, 31, 11},
        {"fluxPatch", im.fluxPatch, 46, 31},
        {"countersPatch", im.countersPatch, 69, 25},
        {"traceBackground", im.traceBackground, 256, 257},
        {"thresholdBoxImage", im.thresholdBoxImage, 69, 119},
        {"delayBoxImage", im.delayBoxImage, 70, 67},
        {"checkBoxImage", im.checkBoxImage, 13, 13},
        {"rawCheckImage", im.rawCheckImage, 47, 13},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.name);
        // Fatal on purpose: the checks below index the pixels by these sizes, and a smaller image
        // would be read past its end.
        ASSERT_EQ(c.image.width, c.width);
        ASSERT_EQ(c.image.height, c.height);
    }
    EXPECT_TRUE(allOf(im.valuePatch, 0, 0, 30, 10, WHITE));
    EXPECT_TRUE(allOf(im.fluxPatch, 0, 0, 45, 30, LIGHT_GREY));
    EXPECT_TRUE(allOf(im.countersPatch, 0, 0, 68, 24, LIGHT_GREY));
    EXPECT_TRUE(allOf(im.traceBackground, 0, 0, 255, 256, BLACK));

    // Check box: a grey margin, a black square, white inside.
    const Image& box = im.checkBoxImage;
    // Each step tests one point on all four sides, for the grey margin here and for the black
    // square one pixel further in. What remains is the white 9 x 9 inside.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(pixelOf(box, i, 0), LIGHT_GREY);
        EXPECT_EQ(pixelOf(box, i, 12), LIGHT_GREY);
        EXPECT_EQ(pixelOf(box, 0, i), LIGHT_GREY);
        EXPECT_EQ(pixelOf(box, 12, i), LIGHT_GREY);
    }
    for (int i = 1; i <= 11; ++i) {
        EXPECT_EQ(pixelOf(box, i, 1), BLACK);
        EXPECT_EQ(pixelOf(box, i, 11), BLACK);
        EXPECT_EQ(pixelOf(box, 1, i), BLACK);
        EXPECT_EQ(pixelOf(box, 11, i), BLACK);
    }
    EXPECT_TRUE(allOf(box, 2, 2, 10, 10, WHITE));

    // RAW check: the same box, then "RAW" in black at (21,3) on grey.
    Graphics raw;
    raw.setFill(LIGHT_GREY);
    raw.fillRect(0, 0, 46, 12);
    // The box template is reused as it stands, since its pixels were checked just above; only the
    // grey ground and the text are new.
    raw.blitImage(0, 0, box);
    raw.setDrawColor(BLACK);
    raw.drawText(21, 3, "RAW");
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 47; ++x)
            ASSERT_EQ(pixelOf(im.rawCheckImage, x, y), raw.pixel(x, y)) << x << "," << y;
}

// Interior pixels (x1..x2, y1..y2) of `image` placed at (dx, dy) inside `box` equal the image's.
void expectInteriorOf(const Image& box, int dx, int dy, const Image& image, int x1, int y1, int x2,
                      int y2) {
    // An ASSERT in this helper ends the helper at the first difference, but not the test that
    // called it.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            ASSERT_EQ(pixelOf(box, dx + x, dy + y), pixelOf(image, x, y))
                << "image " << x << "," << y;
}

TEST_F(MainScreenTest, ThresholdBoxIsWhiteWithTwoArrowsInABlackFramedColumn) {
    const Image& box = app.images.thresholdBoxImage;
    for (int x = 0; x < 69; ++x) {
        EXPECT_EQ(pixelOf(box, x, 0), BLACK);
        EXPECT_EQ(pixelOf(box, x, 118), BLACK);
    }
    for (int y = 0; y < 119; ++y) {
        EXPECT_EQ(pixelOf(box, 0, y), BLACK);
        EXPECT_EQ(pixelOf(box, 50, y), BLACK);
        EXPECT_EQ(pixelOf(box, 68, y), BLACK);
    }
    EXPECT_TRUE(allOf(box, 1, 1, 49, 117, WHITE));
    // The white column between the arrows, whose insides take rows 1 to 17 and 101 to 117.
    EXPECT_TRUE(allOf(box, 51, 18, 67, 99, WHITE));
    // The black outline replaces the arrows' outer edges; their insides stay.
    expectInteriorOf(box, 50, 0, app.images.arrowUpReleased, 1, 1, 17, 17);
    expectInteriorOf(box, 50, 100, app.images.arrowDownReleased, 1, 1, 17, 17);
}

TEST_F(MainScreenTest, DelayBoxHasOverlappingArrowsAndAGreyMargin) {
    const Image& box = app.images.delayBoxImage;
    // One more column and two more rows of grey panel than the box.
    for (int y = 0; y < 67; ++y) EXPECT_EQ(pixelOf(box, 69, y), LIGHT_GREY) << y;
    EXPECT_TRUE(allOf(box, 0, 65, 69, 66, LIGHT_GREY));
    for (int x = 0; x <= 68; ++x) {
        EXPECT_EQ(pixelOf(box, x, 0), BLACK);
        EXPECT_EQ(pixelOf(box, x, 64), BLACK);
    }
    // Row 34 is the black line below the two arrows. The column line at 50 is checked only down to
    // this row, and the space beneath, from row 35, is plain white.
    for (int x = 50; x <= 68; ++x) EXPECT_EQ(pixelOf(box, x, 34), BLACK);
    for (int y = 0; y <= 64; ++y) {
        EXPECT_EQ(pixelOf(box, 0, y), BLACK);
        EXPECT_EQ(pixelOf(box, 68, y), BLACK);
    }
    for (int y = 0; y <= 34; ++y) EXPECT_EQ(pixelOf(box, 50, y), BLACK);
    EXPECT_TRUE(allOf(box, 1, 1, 49, 63, WHITE));
    EXPECT_TRUE(allOf(box, 51, 35, 67, 63, WHITE));
    // The down arrow, blitted second at row 16, covers the up arrow's last two rows.
    expectInteriorOf(box, 50, 0, app.images.arrowUpReleased, 1, 1, 17, 15);
    // The compared rows start at 0, not 1, because this arrow's top row lies at row 16, inside the
    // column, where no outline replaces it.
    expectInteriorOf(box, 50, 16, app.images.arrowDownReleased, 1, 0, 17, 17);
    // The screen keeps the delay box template.
    for (int y = 0; y < 67; ++y)
        for (int x = 0; x < 70; ++x) ASSERT_EQ(pc.gfx.pixel(490 + x, 120 + y), pixelOf(box, x, y));
}

TEST(PaintingHelpers, EachPaintsItsAreaAndLeavesItsColour) {
    struct Case {
        const char* name;
        std::function<void(Graphics&)> paint;
        Rect area;
        int colour;
    };
    const Case cases[] = {
        {"clearWorkArea", clearWorkArea, {30, 100, 608, 356}, CYAN},
        {"clearStatusMessage", clearStatusMessage, {110, 65, 608, 85}, LIGHT_GREY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine pc;
        // Magenta is the colour of neither helper, so a pixel left out and a pixel painted too far
        // both show.
        pc.gfx.setFill(MAGENTA);
        pc.gfx.fillRect(0, 0, 639, 479);
        c.paint(pc.gfx);
        EXPECT_EQ(pc.gfx.drawColor(), c.colour);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                ASSERT_EQ(pc.gfx.pixel(x, y), c.area.contains(x, y) ? c.colour : MAGENTA)
                    << x << "," << y;
    }
    // The background has no area outside it to protect, so it is tested apart: all 640 x 480
    // pixels must be blue.
    Machine pc;
    pc.gfx.clearScreen();
    paintBackground(pc.gfx);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(pc.gfx.pixel(x, y), BLUE);
}

// The start-up screen as a person has checked it against the screen's region table.
// With PK7_UPDATE_GOLDEN=1 the reference is written instead: look at it before committing.
TEST_F(MainScreenTest, StartupScreenMatchesTheReferenceScreenshot) {
    const auto path = std::filesystem::path(PK7_TEST_DATA) / "screens" / "startup.png";
    // After writing, the test goes on to read the file back and compare it, so an update run also
    // checks that the PNG survives the round trip.
    if (test::goldenUpdateAsked()) {
        ASSERT_TRUE(writePng(path, pc.gfx));
    }
    const auto reference = readPng(path);
    // Must stop here when the file is missing or unreadable, because the optional is dereferenced
    // in the loop.
    ASSERT_TRUE(reference.has_value());
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (pc.gfx.pixel(x, y) != reference->pixel(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(differing, 0) << "first difference at " << firstX << "," << firstY;
}

}  // namespace
}  // namespace pk7
