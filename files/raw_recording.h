// The raw recording files: hourly raw samples and scan index.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void openRawFiles(Machine& pc, AppState& app);

void closeRawFile(Machine& pc, AppState& app);

void writeRawSample(Machine& pc, AppState& app, std::uint8_t level);

void appendScanIndex(Machine& pc, AppState& app);

}  // namespace pk7
