// A rectangle of the screen that a click or a point may fall in: the corners as (x1, y1) top
// left and (x2, y2) bottom right.
#pragma once

namespace pk7 {

struct Zone {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    // Both bounds excluded: the click zones of the buttons.
    constexpr bool strictlyContains(int x, int y) const {
        return x > x1 && x < x2 && y > y1 && y < y2;
    }
    // Both bounds included.
    constexpr bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Nothing lies strictly inside it.
inline constexpr Zone NO_ZONE{};

}  // namespace pk7
