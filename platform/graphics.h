// The 640x480 16-colour graphics screen: an indexed framebuffer of palette numbers and the
// drawing operations the programs use. Drawing never flushes or waits; the host's display
// shows the framebuffer when it refreshes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace pk7 {

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;

// Palette numbers of the standard 16-colour palette.
enum Colour : std::uint8_t {
    BLACK = 0,
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    MAGENTA = 5,
    BROWN = 6,
    LIGHT_GREY = 7,
    DARK_GREY = 8,
    LIGHT_BLUE = 9,
    LIGHT_GREEN = 10,
    LIGHT_CYAN = 11,
    LIGHT_RED = 12,
    LIGHT_MAGENTA = 13,
    YELLOW = 14,
    WHITE = 15,
};

// RGB of each palette number, as the standard VGA palette gives it.
inline constexpr std::array<std::array<std::uint8_t, 3>, 16> PALETTE_RGB = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// A saved rectangle of screen pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row by row, palette numbers 0-15
};

// The 8x8 glyph rows of a code page 437 byte (bit 7 is the leftmost pixel).
const std::array<std::uint8_t, 8>& glyphRows(unsigned char code);

class Graphics {
  public:
    Graphics();

    // Resets the drawing state: drawing colour 15, solid fill colour 15.
    void resetState();
    void clearScreen();

    void setDrawColor(int colour) { drawColour_ = static_cast<std::uint8_t>(colour & 15); }
    int drawColor() const { return drawColour_; }
    void setFill(int colour) { fillColour_ = static_cast<std::uint8_t>(colour & 15); }
    int fillColor() const { return fillColour_; }

    // Both end points are drawn, one pixel wide.
    void drawLine(int x1, int y1, int x2, int y2);
    // The four edges; corners in any order.
    void drawRect(int x1, int y1, int x2, int y2);
    // The rectangle, edges included, in the fill colour; no outline.
    void fillRect(int x1, int y1, int x2, int y2);
    // The vertical lines x = x1..x2 (none when x1 > x2), each from y1 to y2, in the drawing
    // colour: the pixels of drawLine column by column, filled a row at a time.
    void drawColumns(int x1, int x2, int y1, int y2);
    // Front face filled and outlined, a side `depth` pixels deep to the right and, with `top`,
    // a top face above it, outlined and not filled. The point two pixels above the front face's
    // top-right corner lies inside the top face whenever depth is 8 or more.
    void fillBox3d(int x1, int y1, int x2, int y2, int depth, bool top);
    // Fills the 4-connected region around (x, y) that is bounded by pixels of colour `border`.
    void floodFill(int x, int y, int border);
    void drawCircle(int x, int y, int radius);
    // Transparent 8x8 text, the first cell's top-left corner at (x, y).
    void drawText(int x, int y, std::string_view cp437Text);

    Image grabImage(int x1, int y1, int x2, int y2) const;
    void blitImage(int x, int y, const Image& image);

    void putPixel(int x, int y, int colour) {
        ++generation_;
        plot(x, y, static_cast<std::uint8_t>(colour & 15));
    }
    int pixel(int x, int y) const {
        if (x < 0 || x >= SCREEN_WIDTH || y < 0 || y >= SCREEN_HEIGHT) return -1;
        return pixels_[static_cast<std::size_t>(y) * SCREEN_WIDTH + x];
    }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Incremented by every drawing operation, so a display can skip unchanged frames.
    std::uint64_t generation() const { return generation_; }

  private:
    void hline(int x1, int x2, int y, std::uint8_t colour);
    // The rows y1..y2 (in either order, clipped to the screen), each from x1 to x2 as hline.
    void fillRows(int x1, int x2, int y1, int y2, std::uint8_t colour);
    void vline(int x, int y1, int y2, std::uint8_t colour);
    void slantedLine(int x1, int y1, int x2, int y2);
    // putPixel without the generation count, for operations that count themselves once.
    void plot(int x, int y, std::uint8_t colour) {
        if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT)
            pixels_[static_cast<std::size_t>(y) * SCREEN_WIDTH + x] = colour;
    }

    std::vector<std::uint8_t> pixels_;
    std::uint8_t drawColour_ = WHITE;
    std::uint8_t fillColour_ = WHITE;
    std::uint64_t generation_ = 0;
    // floodFill's scratch: a pixel is visited when its mark is the current fill's.
    std::vector<std::uint8_t> visited_;
    std::uint8_t fillMark_ = 0;
    std::vector<std::pair<int, int>> fillStack_;
};

}  // namespace pk7
