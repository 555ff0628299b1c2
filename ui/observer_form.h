// The observer form.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void editObserver(Machine& pc, AppState& app);

}  // namespace pk7
