#include "core/settings.h"

namespace pk7 {

void loadSettings(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void saveSettings(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void writeSingleLineSettings(Machine& pc, std::string_view line) {
    // TODO(#5)
    (void)pc;
    (void)line;
}

void emptySettingsFile(Machine& pc) {
    // TODO(#5)
    (void)pc;
}

}  // namespace pk7
