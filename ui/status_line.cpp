/*
 * Paints the strip's label, its message and the observer line in fixed places from the settings
 * and names passed in, keeping no state between calls. The label clears its own cells, while the
 * message and the observer line are drawn straight onto what is there. Each function sets its
 * drawing colour first, so their order does not matter for colour, and leaves that colour behind.
 */
#include "ui/status_line.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"

namespace pk7 {

namespace {

constexpr BilingualText STATUS_LABEL{"ETAT  :"_cp437, "STATUS :"_cp437};
constexpr int STATUS_LABEL_X = 34, STATUS_LABEL_Y = 75;
constexpr BilingualText FILE_IN_PROGRESS{"FICHIER en cours "_cp437, "FILE in Progress "_cp437};
constexpr BilingualText NOT_RECORDING{"Acquisition sans Enregistrement dans un fichier RAW "_cp437,
                                      "Acquisition without recording in RAW  file          "_cp437};

}  // namespace

void drawStatusLabel(Graphics& gfx, const Settings& settings) {
    // Texts are drawn transparently: the other language's label, longer, would show through.
    const std::size_t cells = std::max(STATUS_LABEL.french.size(), STATUS_LABEL.english.size());
    gfx.setDrawColor(LIGHT_GREY);
    for (int x = STATUS_LABEL_X; x < STATUS_LABEL_X + 8 * static_cast<int>(cells); ++x)
        gfx.drawLine(x, STATUS_LABEL_Y, x, STATUS_LABEL_Y + 7);
    gfx.setDrawColor(BLACK);
    gfx.drawText(STATUS_LABEL_X, STATUS_LABEL_Y, pick(STATUS_LABEL, settings.language));
}

void showAcquisitionMessage(Graphics& gfx, const Settings& settings, const DayFiles& names) {
    gfx.setDrawColor(BLACK);
    if (settings.recordRaw) {
        std::string text(pick(FILE_IN_PROGRESS, settings.language));
        // Code 0x10 is a right-pointing triangle in code page 437, drawn between the wording and
        // the file name.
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
