/*
 * Draws the trace window by offsetting positions and levels into screen coordinates. drawBandLines
 * and drawDelayMarker set the drawing colour and leave it changed, whereas drawLevelLine and
 * drawTraceSegment use the current one. Callers must therefore choose the colour before drawing a
 * segment.
 */
#include "acquisition/trace.h"

namespace pk7 {

void drawLevelLine(Machine& pc, int level) {
    if (level > 0 && level < 255)
        pc.gfx.drawLine(TRACE_LEFT_X, level + TRACE_TOP_Y, TRACE_RIGHT_X, level + TRACE_TOP_Y);
}

void drawBandLines(Machine& pc, AppState& app) {
    pc.gfx.setDrawColor(MAGENTA);
    drawLevelLine(pc, app.referenceLevel + app.lowThreshold);
    drawLevelLine(pc, app.referenceLevel - app.highThreshold);
    // Drawn last, so the reference line stays on top where a zero threshold puts a band line on
    // it.
    pc.gfx.setDrawColor(LIGHT_BLUE);
    const int y = app.referenceLevel + TRACE_TOP_Y;
    pc.gfx.drawLine(TRACE_LEFT_X, y, TRACE_RIGHT_X, y);
}

void drawDelayMarker(Machine& pc, AppState& app, int colour) {
    const int end = TRACE_LEFT_X + app.delayPoints;
    pc.gfx.setDrawColor(colour);
    pc.gfx.drawLine(TRACE_LEFT_X, 351, TRACE_LEFT_X, 353);
    pc.gfx.drawLine(TRACE_LEFT_X, 352, end, 352);
    pc.gfx.drawLine(end, 351, end, 353);
}

void drawTraceSegment(Machine& pc, AppState& app) {
    pc.gfx.drawLine(app.prevTracePos + TRACE_LEFT_X, app.prevLevel + TRACE_TOP_Y,
                    app.tracePos + TRACE_LEFT_X, app.currentLevel + TRACE_TOP_Y);
}

}  // namespace pk7
