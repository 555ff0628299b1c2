// The day's hourly count file DDMMYYYY.sta.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void writeHourlyFile(Machine& pc, AppState& app);

void resetHourlyFile(Machine& pc, AppState& app);

}  // namespace pk7
