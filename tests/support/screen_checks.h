// Checks of what the screen shows, for pixel tests.
#pragma once

#include <string_view>

#include "platform/graphics.h"

namespace pk7::test {

// Every set pixel of the text's glyphs, drawn from (x, y), has `colour`.
inline bool textShown(const Graphics& g, int x, int y, std::string_view cp437, int colour) {
    for (unsigned char code : cp437) {
        const auto& rows = glyphRows(code);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if ((rows[row] & (0x80 >> col)) && g.pixel(x + col, y + row) != colour)
                    return false;
        x += 8;
    }
    return true;
}

// Pixels of `colour` in the inclusive rectangle.
inline int countColour(const Graphics& g, int x1, int y1, int x2, int y2, int colour) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += g.pixel(x, y) == colour;
    return n;
}

// Pixels of the inclusive rectangle.
inline int area(int x1, int y1, int x2, int y2) {
    return (x2 - x1 + 1) * (y2 - y1 + 1);
}

// Whether the inclusive rectangle is all `colour`.
inline bool allColour(const Graphics& g, int x1, int y1, int x2, int y2, int colour) {
    return countColour(g, x1, y1, x2, y2, colour) == area(x1, y1, x2, y2);
}

// Whether both screens agree over the inclusive rectangle.
inline bool sameArea(const Graphics& a, const Graphics& b, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

}  // namespace pk7::test
