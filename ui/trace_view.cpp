/*
 * Draws the trace window's lines from levels and trace places, which traceX and traceY turn into
 * pixels. Nothing is kept here, so a caller erases a line by drawing it again in another colour.
 */
#include "ui/trace_view.h"

namespace pk7 {

namespace {

int colourOf(TraceLook look) {
    switch (look) {
        case TraceLook::Calibration:
            return RED;
        case TraceLook::InEcho:
            return LIGHT_RED;
        case TraceLook::NoEcho:
            // Leaves the switch for the light green below, which also serves a value outside the
            // enumeration.
            break;
    }
    return LIGHT_GREEN;
}

}  // namespace

void drawLevelLine(Graphics& gfx, int level) {
    // An edge on or beyond the scale's ends gets no line.
    if (level > 0 && level < 255)
        gfx.drawLine(TRACE_LEFT_X, traceY(level), TRACE_RIGHT_X, traceY(level));
}

void drawThresholdLines(Graphics& gfx, const EchoBand& band) {
    gfx.setDrawColor(MAGENTA);
    drawLevelLine(gfx, band.lowEdge);
    drawLevelLine(gfx, band.highEdge);
}

void drawBandLines(Graphics& gfx, const EchoParts& parts) {
    drawThresholdLines(gfx, echoBandOf(parts));
    // Drawn after the thresholds, so the reference stays visible where an edge falls on the same
    // row.
    gfx.setDrawColor(LIGHT_BLUE);
    const int y = traceY(parts.trace.referenceLevel);
    gfx.drawLine(TRACE_LEFT_X, y, TRACE_RIGHT_X, y);
}

void drawDelayMarker(Graphics& gfx, const Settings& settings, int colour) {
    const int end = TRACE_LEFT_X + settings.delayPoints;
    gfx.setDrawColor(colour);
    gfx.drawLine(TRACE_LEFT_X, 351, TRACE_LEFT_X, 353);
    gfx.drawLine(TRACE_LEFT_X, 352, end, 352);
    gfx.drawLine(end, 351, end, 353);
}

void drawTraceSegment(Graphics& gfx, const TraceState& trace, TraceLook look) {
    gfx.setDrawColor(colourOf(look));
    gfx.drawLine(traceX(trace.prevTracePos), traceY(trace.prevLevel), traceX(trace.tracePos),
                 traceY(trace.currentLevel));
}

}  // namespace pk7
