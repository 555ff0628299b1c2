// The day's ten-minute count file DDMMYYYY.sht.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/machine.h"
#include "state/app_state.h"

namespace pk7 {

// Stores tenMinuteCount in the line of tenMinuteSlot; the other 143 lines stay as they are.
void writeTenMinuteFile(Machine& pc, AppState& app);

// The reset command's slot: 0, whatever the file held.
void clearTenMinuteSlot(Machine& pc, AppState& app);

// The end of a ten-minute period: its count stored, the clock's slot continued from what the
// file holds for it (0 for "?").
void closeTenMinuteSlot(Machine& pc, AppState& app);

// At a scan end, with the minute just read: closes the slot once per boundary minute
// (0, 10, ..., 50), however many scans end in it.
void checkTenMinuteBoundary(Machine& pc, AppState& app, int minute);

// tenMinuteCount := the count the day's file holds for tenMinuteSlot (0 for "?"); a figure
// that cannot be read stops the station with the file and line named (IoFailure 106).
void loadTenMinuteCount(Machine& pc, AppState& app);

// What the day's file holds for each slot, for onlookers: -1 where it holds no count or the
// file cannot be read (never an error: the station does not stop for a look).
std::array<EchoCount, 144> readTenMinuteCounts(const DriveC& drive, const AppState& app);

}  // namespace pk7
