#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pk7 {

namespace {

// Indexed directly by character code: 256 entries cover each value of an unsigned char, so lookups
// need no range check.
constexpr std::array<std::array<std::uint8_t, 8>, 256> FONT = {{
#include "cp437_font.inc"
}};

}  // namespace

const std::array<std::uint8_t, 8>& glyphRows(unsigned char code) {
    return FONT[code];
}

Graphics::Graphics() : pixels_(static_cast<std::size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT, BLACK) {}

void Graphics::resetState() {
    drawColour_ = WHITE;
    fillColour_ = WHITE;
}

void Graphics::clearScreen() {
    std::fill(pixels_.begin(), pixels_.end(), BLACK);
    ++generation_;
}

// Swapping comes before clamping so that either order of ends works. A span wholly off one side
// ends up reversed, e.g. 700..800 becomes 700..639, and the second test drops it before std::fill
// gets an invalid range.
void Graphics::hline(int x1, int x2, int y, std::uint8_t colour) {
    if (y < 0 || y >= SCREEN_HEIGHT) return;
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, SCREEN_WIDTH - 1);
    if (x1 > x2) return;
    auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * SCREEN_WIDTH;
    std::fill(row + x1, row + x2 + 1, colour);
}

void Graphics::vline(int x, int y1, int y2, std::uint8_t colour) {
    if (x < 0 || x >= SCREEN_WIDTH) return;
    if (y1 > y2) std::swap(y1, y2);
    // A local pointer: a byte store could alias the vector's own fields and force reloads.
    std::uint8_t* const column = pixels_.data() + x;
    for (int y = std::max(y1, 0); y <= std::min(y2, SCREEN_HEIGHT - 1); ++y)
        column[static_cast<std::size_t>(y) * SCREEN_WIDTH] = colour;
}

void Graphics::drawLine(int x1, int y1, int x2, int y2) {
    ++generation_;
    if (y1 == y2) {
        hline(x1, x2, y1, drawColour_);
        return;
    }
    if (x1 == x2) {
        vline(x1, y1, y2, drawColour_);
        return;
    }
    if (std::abs(x2 - x1) == 1) {
        // The trace's segments: Bresenham keeps the first (n - 1) / 2 + 1 of the n + 1 rows in
        // the first column and the rest in the second, so two runs give its very pixels.
        const int sy = y1 < y2 ? 1 : -1;
        const int firstRows = (std::abs(y2 - y1) - 1) / 2;
        vline(x1, y1, y1 + sy * firstRows, drawColour_);
        vline(x2, y1 + sy * (firstRows + 1), y2, drawColour_);
        return;
    }
    slantedLine(x1, y1, x2, y2);
}

namespace {

// Bresenham, all octants, both end points included: each point handed to `put` in turn.
template <class Put>
void stepLine(int x1, int y1, int x2, int y2, Put put) {
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        put(x1, y1);
        if (x1 == x2 && y1 == y2) return;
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
}

}  // namespace

// Apart, so the straight lines of every pass do not pay for this loop's registers.
[[gnu::noinline]] void Graphics::slantedLine(int x1, int y1, int x2, int y2) {
    const auto onScreen = [](int x, int y) {
        return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
    };
    if (onScreen(x1, y1) && onScreen(x2, y2)) {
        // Every point lies between the end points: no clipping per pixel (the trace's case).
        std::uint8_t* const pixels = pixels_.data();
        const std::uint8_t colour = drawColour_;
        stepLine(x1, y1, x2, y2, [pixels, colour](int x, int y) {
            pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH + x] = colour;
        });
        return;
    }
    stepLine(x1, y1, x2, y2, [this](int x, int y) { plot(x, y, drawColour_); });
}

void Graphics::drawRect(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    drawLine(x1, y1, x2, y1);
    drawLine(x1, y2, x2, y2);
    drawLine(x1, y1, x1, y2);
    drawLine(x2, y1, x2, y2);
}

void Graphics::fillRows(int x1, int x2, int y1, int y2, std::uint8_t colour) {
    if (y1 > y2) std::swap(y1, y2);
    for (int y = std::max(y1, 0); y <= std::min(y2, SCREEN_HEIGHT - 1); ++y)
        hline(x1, x2, y, colour);
}

void Graphics::fillRect(int x1, int y1, int x2, int y2) {
    ++generation_;
    fillRows(x1, x2, y1, y2, fillColour_);
}

void Graphics::drawColumns(int x1, int x2, int y1, int y2) {
    ++generation_;
    if (x1 > x2) return;
    fillRows(x1, x2, y1, y2, drawColour_);
}

void Graphics::fillBox3d(int x1, int y1, int x2, int y2, int depth, bool top) {
    // The corners must be in order before the side is drawn, since it is attached to x2 as the
    // right edge and y1 as the top.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The receding edges rise three pixels for every four across, like a box seen from above.
    const int rise = depth * 3 / 4;
    // The fill goes first, or it would cover the outline. The division truncates: depth 10 gives a
    // rise of 30 / 4 = 7.
    fillRect(x1, y1, x2, y2);
    drawRect(x1, y1, x2, y2);
    if (depth <= 0) return;
    // Side: the far vertical edge and the bottom receding edge.
    drawLine(x2, y2, x2 + depth, y2 - rise);
    drawLine(x2 + depth, y2 - rise, x2 + depth, y1 - rise);
    if (top) {
        drawLine(x1, y1, x1 + depth, y1 - rise);
        drawLine(x1 + depth, y1 - rise, x2 + depth, y1 - rise);
        drawLine(x2, y1, x2 + depth, y1 - rise);
    }
}

void Graphics::floodFill(int x, int y, int border) {
    ++generation_;
    const auto borderColour = static_cast<std::uint8_t>(border & 15);
    // pixel gives -1 off the screen, so a start there, or on the border itself, fills nothing.
    if (pixel(x, y) < 0 || pixel(x, y) == borderColour) return;
    // Scanline fill over a visited map, so a fill colour equal to the inside still terminates.
    // A pixel is visited when its mark is this fill's: no clearing of the whole map per fill.
    if (visited_.empty()) visited_.assign(pixels_.size(), 0);
    // Mark 0 means never visited. When the 8-bit mark wraps after 255 fills, old marks could pass
    // for new ones, so the map is cleared and counting restarts at 1.
    if (++fillMark_ == 0) {
        std::fill(visited_.begin(), visited_.end(), std::uint8_t{0});
        fillMark_ = 1;
    }
    const std::uint8_t mark = fillMark_;
    std::uint8_t* const visited = visited_.data();
    std::uint8_t* const pixels = pixels_.data();
    const std::uint8_t fill = fillColour_;
    const auto index = [](int px, int py) {
        return static_cast<std::size_t>(py) * SCREEN_WIDTH + px;
    };
    const auto open = [&](std::size_t i) {
        return visited[i] != mark && pixels[i] != borderColour;
    };
    fillStack_.clear();
    fillStack_.emplace_back(x, y);
    while (!fillStack_.empty()) {
        auto [sx, sy] = fillStack_.back();
        fillStack_.pop_back();
        // A stacked seed may have been filled since by a span reached another way.
        if (!open(index(sx, sy))) continue;
        int left = sx, right = sx;
        while (left > 0 && open(index(left - 1, sy))) --left;
        while (right < SCREEN_WIDTH - 1 && open(index(right + 1, sy))) ++right;
        // The span is marked before its neighbours are scanned, so no pixel is filled twice and
        // the loop must end.
        for (int px = left; px <= right; ++px) {
            visited[index(px, sy)] = mark;
            pixels[index(px, sy)] = fill;
        }
        // One seed per open run is enough, as popping it widens the run both ways. For a span
        // 10..14 with border at 12 in the next row, the seeds are 10 and 13. Only columns of the
        // span are scanned, so the fill never leaks diagonally.
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= SCREEN_HEIGHT) continue;
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                const bool isOpen = open(index(px, ny));
                if (isOpen && !inRun) fillStack_.emplace_back(px, ny);
                inRun = isOpen;
            }
        }
    }
}

void Graphics::drawCircle(int cx, int cy, int radius) {
    ++generation_;
    if (radius < 0) return;
    // Midpoint circle: one octant is computed and mirrored eight ways. Radius 3 gives offsets
    // (3,0), (3,1), (2,2) before y passes x; radius 0 plots just the centre.
    int x = radius, y = 0, err = 1 - radius;
    while (x >= y) {
        const int points[8][2] = {{cx + x, cy + y}, {cx + y, cy + x}, {cx - y, cy + x},
                                  {cx - x, cy + y}, {cx - x, cy - y}, {cx - y, cy - x},
                                  {cx + y, cy - x}, {cx + x, cy - y}};
        for (const auto& p : points) plot(p[0], p[1], drawColour_);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

void Graphics::drawText(int x, int y, std::string_view text) {
    ++generation_;
    // Taking each char as unsigned keeps codes above 127 from becoming negative indexes.
    for (unsigned char code : text) {
        const auto& rows = FONT[code];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (rows[row] & (0x80 >> col)) plot(x + col, y + row, drawColour_);
            }
        }
        x += 8;
    }
}

Image Graphics::grabImage(int x1, int y1, int x2, int y2) const {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    Image image;
    // Both corners are included, so columns 10 to 19 give width 10.
    image.width = x2 - x1 + 1;
    image.height = y2 - y1 + 1;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            int p = pixel(x1 + x, y1 + y);
            // Positions off the screen are stored as 0, keeping the image its full size.
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                static_cast<std::uint8_t>(p < 0 ? 0 : p);
        }
    return image;
}

void Graphics::blitImage(int x, int y, const Image& image) {
    ++generation_;
    // Clipped to the screen, a row at a time: the trace is wiped with this once a scan.
    const int left = std::max(0, -x), right = std::min(image.width, SCREEN_WIDTH - x);
    const int top = std::max(0, -y), bottom = std::min(image.height, SCREEN_HEIGHT - y);
    // A negative width would turn into a huge memcpy count. An empty row range needs no such test,
    // since the loop then does not run. With x = -3 and width 10, left is 3 and 7 pixels land at
    // column 0.
    if (left >= right) return;
    for (int row = top; row < bottom; ++row) {
        const std::uint8_t* from =
            image.pixels.data() + static_cast<std::size_t>(row) * image.width + left;
        std::uint8_t* to =
            pixels_.data() + static_cast<std::size_t>(y + row) * SCREEN_WIDTH + x + left;
        std::memcpy(to, from, static_cast<std::size_t>(right - left));
    }
}

}  // namespace pk7
