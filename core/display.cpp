/*
 * Paints the status row and the observer label from the state, and copies the mouse reading into
 * it. Each painter sets its own colour, so none depends on the colour left by an earlier call.
 */
#include "core/display.h"

#include <string>

#include "platform/cp437.h"

namespace pk7 {

namespace {

constexpr BilingualText STATUS_LABEL{"ETAT  :"_cp437, "STATUS :"_cp437};
constexpr BilingualText FILE_IN_PROGRESS{"FICHIER en cours "_cp437, "FILE in Progress "_cp437};
// Both texts are 52 characters long, the English one padded with blanks.
constexpr BilingualText NOT_RECORDING{"Acquisition sans Enregistrement dans un fichier RAW "_cp437,
                                      "Acquisition without recording in RAW  file          "_cp437};

}  // namespace

void drawStatusLabel(Machine& pc, AppState& app) {
    pc.gfx.setDrawColor(BLACK);
    pc.gfx.drawText(34, 75, pick(STATUS_LABEL, app.language));
}

void showAcquisitionMessage(Machine& pc, AppState& app) {
    pc.gfx.setDrawColor(BLACK);
    if (app.recordRaw) {
        std::string text(pick(FILE_IN_PROGRESS, app.language));
        // Code 0x10 is the right-pointing triangle of code page 437, placed before the file name.
        text += '\x10';
        text += ' ';
        text += app.dayFiles.rawFileName;
        pc.gfx.drawText(110, 75, text);
    } else {
        pc.gfx.drawText(110, 75, pick(NOT_RECORDING, app.language));
    }
}

void drawObserverLabel(Machine& pc, AppState& app) {
    pc.gfx.setDrawColor(YELLOW);
    pc.gfx.drawText(50, 48, "OBS: " + app.observer.firstName + " " + app.observer.name);
}

void mouseRead(Machine& pc, AppState& app) {
    // One reading supplies all three fields, so position and buttons belong together.
    MouseReading reading = pc.mouse->read();
    app.mouseX = static_cast<std::int16_t>(reading.x);
    app.mouseY = static_cast<std::int16_t>(reading.y);
    app.mouseButtons = static_cast<std::int16_t>(reading.buttons);
}

}  // namespace pk7
