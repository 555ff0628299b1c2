// The observer file OBSERVER.CFG: 40 lines, keys on odd lines, values on even ones.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/app_state.h"
#include "platform/machine.h"

namespace pk7 {

void writeObserverFile(Machine& pc, const ObserverInfo& observer);

// The first four lines: line 2 is the first name, line 4 the name.
void readObserverNames(Machine& pc, ObserverInfo& observer);

}  // namespace pk7
