// The settings file PK7.CFG: read at every configuration cycle, rewritten when a setting changes.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void loadSettings(Machine& pc, AppState& app);

void saveSettings(Machine& pc, AppState& app);

// Replaces the settings file by the single line `line` (the restarts: " " or "*").
void writeSingleLineSettings(Machine& pc, std::string_view line);

// Replaces the settings file by an empty file (after the interface error).
void emptySettingsFile(Machine& pc);

}  // namespace pk7
