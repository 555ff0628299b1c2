// Places on the 640x480 screen that more than one part of the program draws at or reads.
#pragma once

#include "state/zone.h"

namespace pk7 {

// The work area under the status strip, where the trace window, the control panel and the
// dialogs stand.
inline constexpr Zone WORK_AREA{30, 100, 608, 356};

// The signal trace window: trace point p is drawn at x = p + TRACE_LEFT_X, level v at
// y = v + TRACE_TOP_Y (level 0 is the top row).
inline constexpr int TRACE_LEFT_X = 30;
inline constexpr int TRACE_RIGHT_X = 285;
inline constexpr int TRACE_TOP_Y = 100;

constexpr int traceX(int point) {
    return point + TRACE_LEFT_X;
}
constexpr int traceY(int level) {
    return level + TRACE_TOP_Y;
}

// The RAW check box of the control panel and the "X" drawn in it while recording runs.
inline constexpr int RAW_BOX_X = 490;
inline constexpr int RAW_BOX_Y = 228;
inline constexpr int RAW_MARK_X = 493;
inline constexpr int RAW_MARK_Y = 231;
inline constexpr const char* RAW_MARK = "X";

}  // namespace pk7
