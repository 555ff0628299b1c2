// The hourly histogram: the scale rule, the bars' tops and the labels at their three places,
// checked on the framebuffer, drawn from memory and reloaded from the day's file.
#include "files/histogram.h"

#include "core/day_steps.h"
#include "tests/files/files_fixture.h"

namespace pk7::test {
namespace {

int barX(int hour) {
    return 35 + 23 * hour;
}

// Whether `text` is drawn in black with its first cell at (x, y): the glyphs' pixels black and
// no other pixel of those cells black.
bool blackTextAt(const Graphics& g, int x, int y, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& rows = glyphRows(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                const bool ink = (rows[static_cast<std::size_t>(row)] >> (7 - col)) & 1;
                const int px = x + 8 * static_cast<int>(i) + col;
                if ((g.pixel(px, y + row) == BLACK) != ink) return false;
            }
    }
    return true;
}

// The top of bar `hour`'s front face: the highest row dark grey all across the face.
int frontTop(const Graphics& g, int hour) {
    for (int y = 385; y <= 456; ++y) {
        bool edge = true;
        for (int x = barX(hour); x <= barX(hour) + 18; ++x)
            edge = edge && g.pixel(x, y) == DARK_GREY;
        if (edge) return y;
    }
    return -1;
}

TEST(ScaleRule, OnePixelPerEchoUpTo50ThenTheLargestScaleSoFar) {
    struct Case {
        std::vector<int> counts;
        double maxBefore;
        double scale;
        double maxAfter;
    };
    const Case cases[] = {
        {{0, 37, 50, -1}, 1, 1, 1},
        {{120}, 1, 2.4, 2.4},
        {{51}, 1, 1.02, 1.02},
        {{60, 120}, 1, 2.4, 2.4},
        {{120, 60}, 1, 2.4, 2.4},
        {{120}, 3, 3, 3},  // the maximum remembered from earlier in the hour
        {{40}, 3, 1, 3},   // no count above 50: scale 1, the maximum kept
    };
    for (const Case& c : cases) {
        double scale = 1;
        double scaleMax = c.maxBefore;
        for (int count : c.counts) applyScaleRule(scale, scaleMax, count);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.counts.front();
        EXPECT_DOUBLE_EQ(scaleMax, c.maxAfter) << c.counts.front();
    }
}

TEST(PositionalCount, TakesTheWholeCountAfterTheHour) {
    EXPECT_EQ(positionalCount("7;?", 7), "?");
    EXPECT_EQ(positionalCount("3;", 3), "");
    EXPECT_EQ(positionalCount("14;87", 14), "87");
    EXPECT_EQ(positionalCount("14;12345", 14), "12345");
    EXPECT_EQ(positionalCount("5;123456", 5), "123456");
    EXPECT_EQ(positionalCount("", 12), "");
    EXPECT_EQ(positionalCount("1", 1), "");
}

class Histogram : public FilesTest {
  protected:
    Histogram() {
        paintGrey();
        app.hourlyCounts.fill(-1);
    }
    // The histogram's surroundings are not black, so a stray black pixel is a label's.
    void paintGrey() {
        screen().setFill(LIGHT_GREY);
        screen().fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    }
};

TEST_F(Histogram, ScaleOneBarsAndTheirLabels) {
    app.hourlyCounts[0] = 37;
    app.hourlyCounts[4] = 7;
    app.hourlyCounts[8] = 0;
    showHourlyHistogram(pc().gfx, app);

    EXPECT_EQ(frontTop(screen(), 0), 418);
    EXPECT_TRUE(blackTextAt(screen(), barX(0) + 2, 448, "37"));  // inside the foot
    EXPECT_EQ(screen().pixel(barX(0) + 18, 416), WHITE);         // top face filled

    EXPECT_EQ(frontTop(screen(), 4), 448);
    EXPECT_TRUE(blackTextAt(screen(), barX(4) + 16, 437, "7"));  // above the bar

    EXPECT_EQ(frontTop(screen(), 8), 455);
    EXPECT_TRUE(blackTextAt(screen(), barX(8) + 16, 444, "0"));
    EXPECT_EQ(screen().pixel(barX(8) + 18, 453), LIGHT_GREY);  // a flat bar's top is not filled

    // An hour without a count: a box from 455 to 456 with "?" above it.
    EXPECT_EQ(screen().pixel(barX(12), 456), DARK_GREY);
    EXPECT_EQ(screen().pixel(barX(12) + 9, 456), DARK_GREY);
    EXPECT_TRUE(blackTextAt(screen(), barX(12) + 16, 445, "?"));

    EXPECT_DOUBLE_EQ(app.histogramScaleMax, 1);
    // Cleared area above the bars.
    EXPECT_EQ(screen().pixel(300, 386), LIGHT_GREY);
}

TEST_F(Histogram, A120CountSetsTheScaleTo2Point4) {
    // The left neighbour's label lies inside its own foot, clear of the wide label.
    app.hourlyCounts[4] = 20;
    app.hourlyCounts[5] = 120;
    app.hourlyCounts[9] = 7;
    showHourlyHistogram(pc().gfx, app);
    EXPECT_DOUBLE_EQ(app.histogramScaleMax, 2.4);
    EXPECT_EQ(frontTop(screen(), 5), 405);
    EXPECT_TRUE(blackTextAt(screen(), barX(5) - 2, 448, "120"));
    EXPECT_EQ(frontTop(screen(), 9), 452);  // 455 - 2.92 rounded
    EXPECT_TRUE(blackTextAt(screen(), barX(9) + 16, 441, "7"));
    // Above scale 2 a "?" hour is flat at 455.
    EXPECT_EQ(screen().pixel(barX(12), 456), LIGHT_GREY);
    EXPECT_TRUE(blackTextAt(screen(), barX(12) + 16, 444, "?"));
}

TEST_F(Histogram, A150CountAtHour23IsLabelledAtX562) {
    app.hourlyCounts[22] = 20;
    app.hourlyCounts[23] = 150;
    showHourlyHistogram(pc().gfx, app);
    EXPECT_EQ(barX(23), 564);
    EXPECT_EQ(frontTop(screen(), 23), 405);
    EXPECT_TRUE(blackTextAt(screen(), 562, 448, "150"));
}

TEST_F(Histogram, TheMaximumOfTheHourOutlivesAReset) {
    app.hourlyCounts[10] = 150;
    showHourlyHistogram(pc().gfx, app);
    ASSERT_DOUBLE_EQ(app.histogramScaleMax, 3);
    // After the reset the hour counts again from 0 and passes 50.
    app.hourlyCounts[10] = 60;
    paintGrey();
    showHourlyHistogram(pc().gfx, app);
    EXPECT_EQ(frontTop(screen(), 10), 435);  // 60 / 3, not 60 / 1.2
    EXPECT_DOUBLE_EQ(app.histogramScaleMax, 3);
}

TEST_F(Histogram, ReloadReadsTheDaysFileByPosition) {
    app.dayFiles.hourlyFileName = "05012004.sta";
    app.currentHour = 14;
    drive.write(std::string(STA) + "05012004.sta",
                countLines(25, {{0, "5"}, {3, "?"}, {4, ""}, {14, "87"}, {24, "500"}}));
    reloadHourlyHistogram(pc().gfx, CountFiles(*pc().drive, app));

    EXPECT_EQ(app.hourCount, 87);
    EXPECT_EQ(app.hourlyCounts[0], 5);
    EXPECT_EQ(app.hourlyCounts[3], -1);
    EXPECT_EQ(app.hourlyCounts[4], 0);
    EXPECT_EQ(app.hourlyCounts[14], 87);
    EXPECT_EQ(app.hourlyCounts[23], -1);
    // The extra 25th line takes part in the scale: 500 / 50.
    EXPECT_DOUBLE_EQ(app.histogramScaleMax, 10);
    EXPECT_EQ(frontTop(screen(), 14), 446);
    EXPECT_TRUE(blackTextAt(screen(), barX(14) + 2, 448, "87"));
    // A "?" hour is flat like a 0, its "?" above it; an empty count reads 0.
    EXPECT_EQ(frontTop(screen(), 3), 455);
    EXPECT_EQ(screen().pixel(barX(3), 456), LIGHT_GREY);
    EXPECT_TRUE(blackTextAt(screen(), barX(3) + 16, 444, "?"));
    EXPECT_TRUE(blackTextAt(screen(), barX(4) + 16, 444, "0"));
}

// The bar of a reloaded hour labels its whole count, as the counter beside it shows it.
TEST_F(Histogram, ReloadLabelsTheWholeCountOfAnHour) {
    app.dayFiles.hourlyFileName = "05012004.sta";
    app.currentHour = 14;
    drive.write(std::string(STA) + "05012004.sta", countLines(24, {{14, "53146"}, {16, "12"}}));
    reloadHourlyHistogram(pc().gfx, CountFiles(*pc().drive, app));
    EXPECT_EQ(app.hourCount, 53146);
    EXPECT_EQ(app.hourlyCounts[14], 53146);
    EXPECT_TRUE(blackTextAt(screen(), barX(14) - 2, 448, "53146"));
    EXPECT_EQ(frontTop(screen(), 14), 405);  // scale 53146 / 50
}

TEST_F(Histogram, ReloadOfAShortFileReadsTheMissingHoursAsZero) {
    app.dayFiles.hourlyFileName = "09032004.sta";
    app.currentHour = 20;
    app.hourCount = 5;
    drive.write(std::string(STA) + "09032004.sta", countLines(10, {{2, "12"}}));
    reloadHourlyHistogram(pc().gfx, CountFiles(*pc().drive, app));
    EXPECT_EQ(app.hourlyCounts[2], 12);
    EXPECT_EQ(app.hourlyCounts[9], -1);
    EXPECT_EQ(app.hourlyCounts[10], 0);
    EXPECT_EQ(app.hourlyCounts[23], 0);
    EXPECT_EQ(app.hourCount, 0);
}

TEST_F(Histogram, ReloadWithoutTheDaysFileEndsWithIoError2) {
    app.dayFiles.hourlyFileName = "09032004.sta";
    try {
        reloadHourlyHistogram(pc().gfx, CountFiles(*pc().drive, app));
        FAIL() << "no error";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), 2);
    }
}

}  // namespace
}  // namespace pk7::test
