/*
 * Draws on a 640 by 480 Graphics and reads the result back, through pixel(), through countColour
 * over an inclusive rectangle, or by comparing whole frames. The draw colour serves lines, text
 * and outlines and the fill colour serves fillRect and floodFill. Both are state kept by the
 * Graphics, so a test sets them before the call they apply to. Exact pixel counts on a fresh black
 * screen catch stray pixels as well as lost ones. Lines are judged against referenceLine, a plain
 * stepping model, and columns against the same columns drawn as single lines.
 */
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/virtual/virtual_pc.h"
#include "tests/support/screen_checks.h"

namespace pk7 {
namespace {

using test::countColour;

// The label is drawn second and starts with a space over the letter's cell. The R survives because
// a space paints nothing. Cells are 8 pixels wide, so R has columns 100 to 107 and the five
// characters of the label end at 139.
TEST(Graphics, HotKeyLetterOverlaysItsLabel) {
    Graphics g;
    g.setDrawColor(RED);
    g.drawText(100, 50, "R");
    g.setDrawColor(WHITE);
    g.drawText(100, 50, " eset");
    EXPECT_GT(countColour(g, 100, 50, 107, 57, RED), 0);
    EXPECT_EQ(countColour(g, 100, 50, 107, 57, WHITE), 0);
    EXPECT_GT(countColour(g, 108, 50, 139, 57, WHITE), 0);
    EXPECT_EQ(countColour(g, 108, 50, 139, 57, RED), 0);
}

TEST(Graphics, TextIsTransparentAndSpacesDrawNothing) {
    Graphics g;
    g.setFill(CYAN);
    g.fillRect(0, 0, 100, 20);
    g.setDrawColor(BLACK);
    g.drawText(0, 0, "   1");
    // Three spaces span columns 0 to 23 and rows 0 to 7, and all 192 pixels must still be the
    // background.
    EXPECT_EQ(countColour(g, 0, 0, 23, 7, CYAN), 24 * 8);
    EXPECT_GT(countColour(g, 24, 0, 31, 7, BLACK), 0);
    // Cyan left inside the digit's own cell shows that the unlit dots of a glyph are skipped, not
    // painted in some background colour.
    EXPECT_GT(countColour(g, 24, 0, 31, 7, CYAN), 0);
}

TEST(Graphics, GrabbedImageBlitsPixelForPixelIncludingBlack) {
    Graphics g;
    g.setFill(YELLOW);
    g.fillRect(10, 10, 30, 20);
    g.setDrawColor(BLACK);
    g.drawLine(12, 12, 28, 18);
    // Both corners belong to the grab, so the image is 21 by 11 pixels, which is why the loops
    // below run to 20 and 10 inclusive.
    Image image = g.grabImage(10, 10, 30, 20);
    g.setFill(WHITE);
    // The target is white so that a blit which treated black as transparent, as text treats its
    // unlit dots, would show white where the line was.
    g.fillRect(200, 200, 260, 260);
    g.blitImage(210, 220, image);
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 20; ++x) ASSERT_EQ(g.pixel(210 + x, 220 + y), g.pixel(10 + x, 10 + y));
}

// Both end points are part of the line. They are signed and may lie off the screen, which the
// textbook comparison further down uses.
struct LineCase {
    int x1, y1, x2, y2;
};

TEST(Graphics, LinesDrawBothEndPointsInEveryOctant) {
    const LineCase cases[] = {{100, 100, 150, 110}, {100, 100, 110, 150}, {100, 100, 90, 150},
                              {100, 100, 50, 110},  {100, 100, 50, 90},   {100, 100, 90, 50},
                              {100, 100, 110, 50},  {100, 100, 150, 90},  {5, 5, 5, 5}};
    for (const auto& c : cases) {
        Graphics g;
        g.setDrawColor(LIGHT_RED);
        g.drawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(g.pixel(c.x1, c.y1), LIGHT_RED);
        EXPECT_EQ(g.pixel(c.x2, c.y2), LIGHT_RED);
        int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
        // A line advances one pixel per step along its longer axis, so 100,100 to 150,110 gives
        // max(50, 10) + 1 = 51 pixels. The last case, a single point, gives 1. A gap or a doubled
        // pixel in a step would change the count.
        EXPECT_EQ(countColour(g, 0, 0, 639, 479, LIGHT_RED), std::max(dx, dy) + 1);
    }
}

TEST(Graphics, RectanglesAreInclusiveInAnyCornerOrder) {
    Graphics g;
    g.setDrawColor(WHITE);
    // The corners come bottom right first, and the outline must still run from 10,10 to 20,30.
    g.drawRect(20, 30, 10, 10);
    EXPECT_EQ(g.pixel(10, 10), WHITE);
    EXPECT_EQ(g.pixel(20, 30), WHITE);
    EXPECT_EQ(g.pixel(15, 20), BLACK);
    g.setFill(GREEN);
    g.fillRect(50, 60, 40, 60);  // one pixel high: a line
    // Columns 40 to 50 inclusive make 11 pixels.
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, GREEN), 11);
}

TEST(Graphics, FloodFillStopsAtTheBorderColour) {
    Graphics g;
    g.setDrawColor(WHITE);
    g.drawRect(100, 100, 200, 150);
    g.setFill(RED);
    g.floodFill(150, 120, WHITE);
    EXPECT_EQ(g.pixel(101, 101), RED);
    EXPECT_EQ(g.pixel(199, 149), RED);
    EXPECT_EQ(g.pixel(100, 100), WHITE);
    EXPECT_EQ(g.pixel(99, 120), BLACK);
    // The border takes columns 100 and 200 and rows 100 and 150, which leaves 101 to 199 by 101 to
    // 149 inside. The count covers the whole screen, so a leak through the outline would show too.
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, RED), 99 * 49);
}

TEST(Graphics, BoxTopIsFillableFromTwoPixelsAboveTheFrontCorner) {
    Graphics g;
    g.setFill(LIGHT_GREY);
    // The background is neither black nor the border colour, so a flood that escaped the box would
    // run across it and reach the point tested at 20,300.
    g.fillRect(0, 0, 639, 479);
    g.setFill(WHITE);
    g.setDrawColor(DARK_GREY);
    g.fillBox3d(35, 455, 53, 420, 20, true);
    EXPECT_EQ(g.pixel(40, 440), WHITE);       // front face filled
    EXPECT_EQ(g.pixel(53, 418), LIGHT_GREY);  // top face not filled yet
    g.setFill(YELLOW);
    // The front face has its top edge at y = 420, so the seed at 418 lies just above it, inside
    // the top face. The fill stops only at DARK_GREY, so it relies on fillBox3d closing the
    // outline of that face in the draw colour.
    g.floodFill(53, 418, DARK_GREY);
    EXPECT_EQ(g.pixel(53, 418), YELLOW);
    EXPECT_EQ(g.pixel(20, 300), LIGHT_GREY);  // nothing leaked outside
    EXPECT_EQ(g.pixel(40, 440), WHITE);
}

TEST(Graphics, FontHasEveryGlyphTheProgramDraws) {
    for (unsigned char code : std::string_view("éàèù►◄▲▼°"_cp437)) {
        const auto& rows = glyphRows(code);
        int bits = 0;
        // A glyph is a set of row bytes with one bit per dot, so a sum of zero means that no dot
        // is lit.
        for (auto r : rows) bits += r;
        EXPECT_GT(bits, 0) << "code " << int(code);
    }
    for (int code = 128; code <= 166; ++code) {
        const auto& rows = glyphRows(static_cast<unsigned char>(code));
        int bits = 0;
        for (auto r : rows) bits += r;
        EXPECT_GT(bits, 0) << "code " << code;
    }
}

// The triangles (and a letter and the full block) as the PC's ROM draws them, pixel by pixel:
// solid triangles, not arrows; drawn transparently over what was there.
TEST(Graphics, TrianglesHaveThePcRomShapes) {
    const struct {
        const char* utf8;
        const char* rows[8];
    } glyphs[] = {
        {"▲",
         {"........", "...##...", "..####..", ".######.", "########", "########", "........",
          "........"}},
        {"▼",
         {"........", "########", "########", ".######.", "..####..", "...##...", "........",
          "........"}},
        {"►",
         {"#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#.......",
          "........"}},
        {"◄",
         {"......#.", "....###.", "..#####.", "#######.", "..#####.", "....###.", "......#.",
          "........"}},
        {"A",
         {"..##....", ".####...", "##..##..", "##..##..", "######..", "##..##..", "##..##..",
          "........"}},
        {"█",
         {"########", "########", "########", "########", "########", "########", "########",
          "########"}},
    };
    std::string text;
    // Each symbol must become exactly one CP437 byte, because the check below finds glyph k at 8 *
    // k pixels from the start. A longer conversion would shift the glyphs after it.
    for (const auto& glyph : glyphs) text += utf8ToCp437(glyph.utf8);
    Graphics g;
    g.setFill(CYAN);
    g.fillRect(0, 0, 200, 20);
    g.setDrawColor(BLACK);
    g.drawText(10, 5, text);
    for (std::size_t k = 0; k < std::size(glyphs); ++k)
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                // For example the fourth glyph, k = 3, has its left column at 10 + 24 = 34. Unlit
                // dots must show the cyan laid down before the text.
                const int x = 10 + 8 * static_cast<int>(k) + col, y = 5 + row;
                EXPECT_EQ(g.pixel(x, y), glyphs[k].rows[row][col] == '#' ? BLACK : CYAN)
                    << glyphs[k].utf8 << " row " << row << " column " << col;
            }
}

// Every code but the three blanks (0, space, 255) has a glyph of its own ink.
TEST(Graphics, EveryCodeButTheBlanksHasAGlyph) {
    for (int code = 0; code < 256; ++code) {
        int bits = 0;
        for (auto row : glyphRows(static_cast<unsigned char>(code))) bits += row;
        const bool blank = code == 0 || code == ' ' || code == 0xFF;
        EXPECT_EQ(bits == 0, blank) << "code " << code;
    }
}

TEST(Graphics, OpenGraphicsStartsWithWhiteDrawingAndFill) {
    Machine pc;
    HeadlessDisplay display;
    pc.display = &display;
    // Both colours are moved away from white first, so the white read back afterwards can only
    // come from openGraphics.
    pc.gfx.setDrawColor(RED);
    pc.gfx.setFill(BLUE);
    pc.openGraphics();
    EXPECT_TRUE(display.open);
    EXPECT_EQ(pc.gfx.drawColor(), WHITE);
    EXPECT_EQ(pc.gfx.fillColor(), WHITE);
    pc.closeGraphics();
    EXPECT_FALSE(display.open);
}

TEST(Graphics, DegenerateRectanglesAreLinesAndPoints) {
    struct Case {
        int x1, y1, x2, y2;
        int pixels;
    };
    const Case cases[] = {
        {10, 10, 10, 10, 1},   // a point
        {10, 10, 10, 20, 11},  // a vertical line
        {20, 15, 10, 15, 11},  // a horizontal line, corners reversed
        {10, 10, 11, 11, 4},   // two by two: all edge
        {10, 10, 12, 12, 8},   // three by three: the centre stays
    };
    for (const auto& c : cases) {
        Graphics outline;
        outline.setDrawColor(WHITE);
        outline.drawRect(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(countColour(outline, 0, 0, 639, 479, WHITE), c.pixels) << c.x1 << "," << c.y2;
        Graphics filled;
        filled.setFill(GREEN);
        // The corners are handed over in the opposite order to the outline's, so both orders are
        // tried on the same case. The area counts both edges: 20,15 to 10,15 is 11 * 1 = 11
        // pixels.
        filled.fillRect(c.x2, c.y2, c.x1, c.y1);
        const int area = (std::abs(c.x2 - c.x1) + 1) * (std::abs(c.y2 - c.y1) + 1);
        EXPECT_EQ(countColour(filled, 0, 0, 639, 479, GREEN), area) << c.x1 << "," << c.y2;
    }
}

// The textbook line, one clipped pixel at a time: what every drawing path must give.
std::vector<std::uint8_t> referenceLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT, 0);
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // dy is kept negative, so one error term serves both axes. From 0,0 to 3,1, err starts at 3 -
    // 1 = 2 and the pixels are 0,0 then 1,0 then 2,1 then 3,1.
    int err = dx + dy;
    for (;;) {
        // Only the plotting is clipped. The stepping goes on off the screen, so the visible part
        // has the same pixels as the unclipped line.
        if (x1 >= 0 && x1 < SCREEN_WIDTH && y1 >= 0 && y1 < SCREEN_HEIGHT)
            pixels[static_cast<std::size_t>(y1) * SCREEN_WIDTH + x1] = colour;
        // The end is tested after plotting, so the last point is drawn and a line of zero length
        // still gives one pixel.
        if (x1 == x2 && y1 == y2) break;
        // Taken once, before either step changes err, so that both tests judge the same position
        // and a diagonal step is possible.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
    return pixels;
}

TEST(Graphics, EveryLineHasTheTextbookPixelsOnAndOffTheScreen) {
    std::vector<LineCase> cases;
    // Steep lines one column wide, as the trace draws them, every height in both directions
    // and across each edge of the screen.
    for (int n = 1; n <= 300; ++n)
        for (const auto& [x, y] : {std::pair{100, 90}, {0, 470}, {-1, 20}, {639, 400}, {300, -5}})
            for (int sx : {1, -1})
                for (int sy : {1, -1}) cases.push_back({x, y, x + sx, y + sy * n});
    // Lines of every other kind, some with an end off the screen.
    const LineCase others[] = {{10, 10, 200, 13},    {10, 10, 13, 200},  {-50, 30, 700, 400},
                               {620, -20, 660, 500}, {5, 470, 90, 490},  {200, 200, 100, 100},
                               {639, 0, 0, 479},     {-3, -3, -1, 400},  {640, 5, 640, 9},
                               {30, 100, 285, 100},  {30, 351, 30, 353}, {-10, 240, 650, 240}};
    cases.insert(cases.end(), std::begin(others), std::end(others));
    for (const auto& c : cases) {
        Graphics g;
        g.setDrawColor(LIGHT_GREEN);
        g.drawLine(c.x1, c.y1, c.x2, c.y2);
        // The end points go to both sides in the same order, because ties depend on the start: 0,0
        // to 2,1 passes through 1,1, but 2,1 to 0,0 passes through 1,0. Comparing the full frame
        // also catches pixels painted outside the line.
        ASSERT_EQ(g.pixels(), referenceLine(c.x1, c.y1, c.x2, c.y2, LIGHT_GREEN))
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(Graphics, ColumnsAreTheirVerticalLinesDrawnOneByOne) {
    struct ColumnsCase {
        int x1, x2, y1, y2;
    };
    const ColumnsCase cases[] = {
        {35, 608, 454, 385},  {320, 575, 110, 347}, {449, 608, 65, 85}, {300, 300, 7, 7},
        {290, 608, 220, 280}, {609, 608, 220, 280}, {-20, 5, -9, 3},    {630, 700, 470, 500},
        {-5, -1, 10, 20},     {640, 650, 10, 20},   {10, 20, 480, 490}, {10, 20, 30, -30},
    };
    for (const auto& c : cases) {
        Graphics columns, lines;
        // A busy background, so pixels left alone are told from pixels painted.
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                // Both screens need the identical pattern. The mask keeps colours within 0 to 15,
                // and a row starts 0, 7, 14, 5, so neighbours differ.
                columns.putPixel(x, y, (x * 7 + y * 3) & 15);
                lines.putPixel(x, y, (x * 7 + y * 3) & 15);
            }
        columns.setDrawColor(CYAN);
        columns.drawColumns(c.x1, c.x2, c.y1, c.y2);
        lines.setDrawColor(CYAN);
        // With x1 beyond x2, as in 609 to 608, this loop draws nothing, so drawColumns must paint
        // nothing either. The two y values may come in either order.
        for (int x = c.x1; x <= c.x2; ++x) lines.drawLine(x, c.y1, x, c.y2);
        ASSERT_EQ(columns.pixels(), lines.pixels())
            << c.x1 << ".." << c.x2 << " by " << c.y1 << ".." << c.y2;
        // Callers may go on drawing afterwards, so the draw colour must come through unchanged.
        EXPECT_EQ(columns.drawColor(), CYAN);
    }
}

TEST(Graphics, DrawingOffTheScreenIsClippedNeverWrapped) {
    Graphics g;
    g.setFill(RED);
    g.fillRect(630, 470, 700, 500);
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, RED), 10 * 10);
    // In a row by row buffer, 640,0 would land on 0,1 and -1,5 on 639,4. Those are the two pixels
    // checked for black below.
    g.putPixel(640, 0, WHITE);
    g.putPixel(-1, 5, WHITE);
    EXPECT_EQ(g.pixel(0, 1), BLACK);
    EXPECT_EQ(g.pixel(639, 4), BLACK);
    EXPECT_EQ(g.pixel(640, 0), -1);
    Image square;
    square.width = square.height = 20;
    square.pixels.assign(400, YELLOW);
    g.blitImage(630, -5, square);
    // Placed at 630,-5, the 20 by 20 square keeps its left 10 columns and loses its top 5 rows,
    // which leaves 10 by 15.
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, YELLOW), 10 * 15);
    EXPECT_EQ(g.pixel(0, 0), BLACK);
    // A grab that reaches past the edge keeps its size; outside pixels read as black.
    Image grabbed = g.grabImage(635, 475, 644, 484);
    EXPECT_EQ(grabbed.width, 10);
    EXPECT_EQ(grabbed.height, 10);
    // Image pixel 0 is screen pixel 635,475, inside the red corner filled above, while the last
    // one is 644,484, beyond both edges.
    EXPECT_EQ(grabbed.pixels[0], RED);
    EXPECT_EQ(grabbed.pixels[9 * 10 + 9], BLACK);
}

TEST(Graphics, CircleOutlineIsSymmetricAroundItsCentre) {
    Graphics g;
    g.setDrawColor(LIGHT_CYAN);
    g.drawCircle(320, 240, 10);
    for (auto [x, y] : {std::pair{330, 240}, {310, 240}, {320, 250}, {320, 230}})
        EXPECT_EQ(g.pixel(x, y), LIGHT_CYAN) << x << "," << y;
    EXPECT_EQ(g.pixel(320, 240), BLACK);
    // 640 - x mirrors a column about the centre at 320, so 310 is compared with 330 over the box
    // that encloses the circle.
    for (int y = 230; y <= 250; ++y)
        for (int x = 310; x <= 330; ++x)
            EXPECT_EQ(g.pixel(x, y), g.pixel(640 - x, y)) << x << "," << y;
}

TEST(Graphics, EveryFillOfAManyFillsDayIsWhole) {
    // The histogram fills its bars at every echo: a fill must not see an earlier one's marks,
    // however many came before.
    Graphics g;
    g.setDrawColor(WHITE);
    g.drawRect(100, 100, 200, 150);
    g.drawRect(300, 100, 400, 150);
    // The box changes with fill % 3 and the colour with fill % 2, so a box is sometimes filled
    // again in the colour it already has: fills 2 and 4 are both red in the left box. 600 fills
    // also run past what a one-byte fill counter could number without repeating.
    for (int fill = 0; fill < 600; ++fill) {
        const int colour = fill % 2 == 0 ? RED : GREEN;
        g.setFill(colour);
        g.floodFill(fill % 3 == 0 ? 350 : 150, 120, WHITE);
        ASSERT_EQ(
            countColour(g, fill % 3 == 0 ? 301 : 101, 101, fill % 3 == 0 ? 399 : 199, 149, colour),
            99 * 49)
            << "fill " << fill;
    }
}

TEST(Graphics, FloodFillOfTheWholeScreenAndOfItsOwnColourEnds) {
    Graphics g;
    g.clearScreen();
    g.setFill(BLUE);
    // No white exists on the cleared screen, so only the screen edges can stop this fill.
    g.floodFill(320, 240, WHITE);
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, BLUE), 640 * 480);
    g.floodFill(0, 0, WHITE);  // the fill colour is already the inside: still terminates
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, BLUE), 640 * 480);
    g.floodFill(700, 10, WHITE);  // off the screen: nothing
    g.setDrawColor(WHITE);
    // The rectangle's corner makes 0,0 a border pixel, the seed of the next fill.
    g.drawRect(0, 0, 10, 10);
    g.setFill(RED);
    g.floodFill(0, 0, WHITE);  // on the border itself: nothing
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, RED), 0);
    g.clearScreen();
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, BLACK), 640 * 480);
}

TEST(Graphics, AccentedLettersHaveGlyphsOfTheirOwn) {
    // In CP437, 0x82 is é and 0x85 is à, while 0x1E and 0x1F are the up and down triangles. A font
    // that fell back to the bare letter would fail here.
    EXPECT_NE(glyphRows(0x82), glyphRows('e'));
    EXPECT_NE(glyphRows(0x85), glyphRows('a'));
    EXPECT_NE(glyphRows(0x1E), glyphRows(0x1F));
    int bits = 0;
    for (auto row : glyphRows(' ')) bits += row;
    EXPECT_EQ(bits, 0);
}

}  // namespace
}  // namespace pk7
