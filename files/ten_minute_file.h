// The day's ten-minute count file DDMMYYYY.sht.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void writeTenMinuteFile(Machine& pc, AppState& app);

void closeTenMinuteSlot(Machine& pc, AppState& app);

void checkTenMinuteBoundary(Machine& pc, AppState& app, int minute);

void loadTenMinuteCount(Machine& pc, AppState& app);

}  // namespace pk7
