#include "platform/graphics.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace pk7 {
namespace {

int countColour(const Graphics& g, int x1, int y1, int x2, int y2, int colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += g.pixel(x, y) == colour;
    return n;
}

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
    EXPECT_EQ(countColour(g, 0, 0, 23, 7, CYAN), 24 * 8);
    EXPECT_GT(countColour(g, 24, 0, 31, 7, BLACK), 0);
    EXPECT_GT(countColour(g, 24, 0, 31, 7, CYAN), 0);
}

TEST(Graphics, GrabbedImageBlitsPixelForPixelIncludingBlack) {
    Graphics g;
    g.setFill(YELLOW);
    g.fillRect(10, 10, 30, 20);
    g.setDrawColor(BLACK);
    g.drawLine(12, 12, 28, 18);
    Image image = g.grabImage(10, 10, 30, 20);
    g.setFill(WHITE);
    g.fillRect(200, 200, 260, 260);
    g.blitImage(210, 220, image);
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 20; ++x) ASSERT_EQ(g.pixel(210 + x, 220 + y), g.pixel(10 + x, 10 + y));
}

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
        EXPECT_EQ(countColour(g, 0, 0, 639, 479, LIGHT_RED), std::max(dx, dy) + 1);
    }
}

TEST(Graphics, RectanglesAreInclusiveInAnyCornerOrder) {
    Graphics g;
    g.setDrawColor(WHITE);
    g.drawRect(20, 30, 10, 10);
    EXPECT_EQ(g.pixel(10, 10), WHITE);
    EXPECT_EQ(g.pixel(20, 30), WHITE);
    EXPECT_EQ(g.pixel(15, 20), BLACK);
    g.setFill(GREEN);
    g.fillRect(50, 60, 40, 60);  // one pixel high: a line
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
    EXPECT_EQ(countColour(g, 0, 0, 639, 479, RED), 99 * 49);
}

TEST(Graphics, BoxTopIsFillableFromTwoPixelsAboveTheFrontCorner) {
    Graphics g;
    g.setFill(LIGHT_GREY);
    g.fillRect(0, 0, 639, 479);
    g.setFill(WHITE);
    g.setDrawColor(DARK_GREY);
    g.fillBox3d(35, 455, 53, 420, 20, true);
    EXPECT_EQ(g.pixel(40, 440), WHITE);       // front face filled
    EXPECT_EQ(g.pixel(53, 418), LIGHT_GREY);  // top face not filled yet
    g.setFill(YELLOW);
    g.floodFill(53, 418, DARK_GREY);
    EXPECT_EQ(g.pixel(53, 418), YELLOW);
    EXPECT_EQ(g.pixel(20, 300), LIGHT_GREY);  // nothing leaked outside
    EXPECT_EQ(g.pixel(40, 440), WHITE);
}

TEST(Graphics, FontHasEveryGlyphTheProgramDraws) {
    for (unsigned char code : std::string_view("éàèù►◄▲▼°"_cp437)) {
        const auto& rows = glyphRows(code);
        int bits = 0;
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

}  // namespace
}  // namespace pk7
