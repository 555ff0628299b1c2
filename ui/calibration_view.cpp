/*
 * Paints the sampling calibration from its opening screen through each new scan and the running
 * count to the final clean-up. The functions keep no state of their own: what passes between them
 * is the picture on the screen and the drawing colour, so the opening screen must come before the
 * others, which repaint just their own parts of it.
 */
#include "ui/calibration_view.h"

#include "platform/cp437.h"
#include "state/numbers.h"
#include "state/screen_layout.h"
#include "ui/main_screen.h"
#include "ui/status_line.h"

namespace pk7 {

namespace {

constexpr BilingualText WAIT_PLEASE{"Patientez S.V.P"_cp437, "Wait Please... "_cp437};
constexpr BilingualText ADJUSTMENT_TITLE{"Réglage de l'échantillonnage (Max 60000) : "_cp437,
                                         "Sampling Adjustment           (Max 60000) : "_cp437};
constexpr BilingualText REFERENCE_LABEL{"◄ Niveau de Référence"_cp437, "◄ Reference Level"_cp437};

constexpr int MID_SCALE_Y = traceY(127);

void drawMidScaleLine(Graphics& gfx, const TraceState& trace) {
    gfx.setDrawColor(CYAN);
    gfx.drawLine(TRACE_LEFT_X, MID_SCALE_Y, traceX(trace.traceWidth), MID_SCALE_Y);
}

// Drawn in the current colour under the trace window.
void drawWaitText(Graphics& gfx, const Settings& settings) {
    gfx.drawText(100, 325, pick(WAIT_PLEASE, settings.language));
}

}  // namespace

void drawCalibrationScreen(Graphics& gfx, const Settings& settings, const TraceState& trace,
                           const ScreenImages& images) {
    clearWorkArea(gfx);
    drawStatusLabel(gfx, settings);
    gfx.blitImage(TRACE_LEFT_X, TRACE_TOP_Y, images.traceBackground);
    gfx.setDrawColor(WHITE);
    gfx.drawRect(28, 98, 287, 358);
    gfx.drawRect(29, 98, 286, 357);
    drawWaitText(gfx, settings);
    // The day's status message may still stand there.
    clearStatusMessage(gfx);
    gfx.setDrawColor(BLACK);
    gfx.drawText(110, 75, pick(ADJUSTMENT_TITLE, settings.language));
    // The mark stands 40 pixels right of the trace, so it moves with `traceWidth`;
    // drawCalibrationEnd covers it from `traceWidth` + 35 and must be given the same width.
    gfx.drawText(trace.traceWidth + 40, 225, pick(REFERENCE_LABEL, settings.language));
    drawMidScaleLine(gfx, trace);
    gfx.setDrawColor(RED);
}

void drawCalibrationScanWrap(Graphics& gfx, const Settings& settings, const TraceState& trace,
                             const ScreenImages& images) {
    gfx.blitImage(TRACE_LEFT_X, TRACE_TOP_Y, images.traceBackground);
    drawMidScaleLine(gfx, trace);
    // drawMidScaleLine leaves cyan behind, and the waiting text takes the current colour.
    gfx.setDrawColor(WHITE);
    drawWaitText(gfx, settings);
    gfx.setDrawColor(RED);
}

void drawSamplingCount(Graphics& gfx, const Settings& settings) {
    gfx.setDrawColor(LIGHT_GREY);
    // The patch wipes the former figures, which would show through the new ones. It starts at 449,
    // past the title's colon.
    gfx.drawColumns(449, 608, 65, 85);
    gfx.setDrawColor(BLACK);
    gfx.drawText(450, 75, rightAligned(roundHalfAway(settings.samplingCount), 6));
}

void drawCalibrationEnd(Graphics& gfx, const TraceState& trace, const ScreenImages& images) {
    gfx.blitImage(TRACE_LEFT_X, TRACE_TOP_Y, images.traceBackground);
    gfx.setDrawColor(CYAN);
    gfx.drawColumns(trace.traceWidth + 35, 608, 220, 280);
    clearControlPanel(gfx);
}

}  // namespace pk7
