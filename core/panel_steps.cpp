#include "core/panel_steps.h"

#include "files/settings_file.h"
#include "ui/panels.h"

namespace pk7 {

void showDelayPanel(Machine& pc, AppState& app) {
    drawDelayPanel(pc.gfx, app, app.images);
    saveSettings(*pc.drive, app);
}

void showSaveIntervalPanel(Machine& pc, AppState& app) {
    if (!scanTimeIsKnown(app)) return;
    app.scansPerSave = scansPerSaveFor(app.saveInterval, app.scanTime);
    drawSaveIntervalPanel(pc.gfx, app, app, app.images);
}

}  // namespace pk7
