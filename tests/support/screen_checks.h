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

}  // namespace pk7::test
