// The observer file OBSERVER.CFG: 40 lines, keys on odd lines, values on even ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

// The whole file from `observer`, every value exactly as held; line 38 is always the
// observing method of this software.
void writeObserverFile(DriveC& drive, const ObserverInfo& observer);

// The first four lines: line 2 is the first name, line 4 the name.
void readObserverNames(const DriveC& drive, ObserverInfo& observer);

// Every value line but the observing method's (line 38), by position; lines missing from a
// short file give empty values.
void readObserverValues(const DriveC& drive, ObserverInfo& observer);

// "First-name Name" without the fields' padding, as the station shows its observer to others.
std::string observerFullName(const ObserverInfo& observer);

}  // namespace pk7
