/*
 * Works out the save rhythm in scans, once scans are timed.
 */
#include "core/panel_steps.h"

namespace pk7 {

void settleScansPerSave(AppState& app) {
    if (!scanTimeIsKnown(app)) return;
    app.scansPerSave = scansPerSaveFor(app.saveInterval, app.scanTime);
}

}  // namespace pk7
