// The day's ten-minute count file DDMMYYYY.sht.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

// Stores tenMinuteCount in the line of tenMinuteSlot; the other 143 lines stay as they are.
void writeTenMinuteFile(DriveC& drive, const DayFiles& names, const CountState& counts);

// The reset command's slot: 0, whatever the file held.
void clearTenMinuteSlot(DriveC& drive, const DayFiles& names, const CountState& counts);

// tenMinuteCount := the count the day's file holds for tenMinuteSlot (0 for "?"); a figure
// that cannot be read stops the station with the file and line named (IoFailure 106).
void loadTenMinuteCount(const DriveC& drive, const DayFiles& names, CountState& counts);

// What a scan end does about the ten-minute slot, with the minute just read.
enum class SlotBoundary {
    None,        // not a boundary minute (0, 10, ..., 50): the next one may close the slot
    Passed,      // a boundary minute whose slot is already closed or already open
    OpenedHere,  // the boundary opens the slot counted in: mark it closed, store nothing
    Close,       // the boundary ends the slot: store its count and go on in the clock's slot
};

// Once per boundary minute, however many scans end in it: `slotDone` tells whether this
// minute's boundary was already taken, `clockSlot` is the slot of the clock's hour and
// `minute`. An acquisition started within the boundary minute already counts in the slot the
// boundary opens: closing it would store part of its count, then overwrite it later.
SlotBoundary tenMinuteBoundary(int minute, bool slotDone, int clockSlot, int countedSlot);

// What the day's file holds for each slot, for onlookers: -1 where it holds no count or the
// file cannot be read (never an error: the station does not stop for a look).
std::array<EchoCount, 144> readTenMinuteCounts(const DriveC& drive, const DayFiles& names);

}  // namespace pk7
