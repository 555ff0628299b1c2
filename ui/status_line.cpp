/*
 * Writes French or English status text and the observer's name at fixed screen positions. Each
 * function sets its own drawing colour first and leaves it set for whatever is drawn next.
 */
#include "ui/status_line.h"

#include <string>

#include "platform/cp437.h"

namespace pk7 {

namespace {

constexpr BilingualText STATUS_LABEL{"ETAT  :"_cp437, "STATUS :"_cp437};
// Both versions are 17 characters long, so the file name starts at the same character position in
// either language.
constexpr BilingualText FILE_IN_PROGRESS{"FICHIER en cours "_cp437, "FILE in Progress "_cp437};
constexpr BilingualText NOT_RECORDING{"Acquisition sans Enregistrement dans un fichier RAW "_cp437,
                                      "Acquisition without recording in RAW  file          "_cp437};

}  // namespace

void drawStatusLabel(Graphics& gfx, const Settings& settings) {
    gfx.setDrawColor(BLACK);
    gfx.drawText(34, 75, pick(STATUS_LABEL, settings.language));
}

void showAcquisitionMessage(Graphics& gfx, const Settings& settings, const DayFiles& names) {
    gfx.setDrawColor(BLACK);
    if (settings.recordRaw) {
        std::string text(pick(FILE_IN_PROGRESS, settings.language));
        // Code 0x10 is the right-pointing triangle in CP437, the encoding of the literals above.
        text += '\x10';
        text += ' ';
        text += names.rawFileName;
        gfx.drawText(110, 75, text);
    } else {
        gfx.drawText(110, 75, pick(NOT_RECORDING, settings.language));
    }
}

void drawObserverLabel(Graphics& gfx, const ObserverInfo& observer) {
    gfx.setDrawColor(YELLOW);
    gfx.drawText(50, 48, "OBS: " + observer.firstName + " " + observer.name);
}

}  // namespace pk7
