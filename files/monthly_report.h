// The monthly report RMOBMMYY.txt.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void writeMonthlyReport(Machine& pc, AppState& app);

void writeEndedMonthReport(Machine& pc, AppState& app);

void readObserverFile(Machine& pc, AppState& app);

}  // namespace pk7
