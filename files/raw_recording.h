// The raw recording files: hourly raw samples and scan index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

// Opens the hour's raw file for appending and makes sure its index file exists. Samples an
// earlier recording of the same hour left there are kept: rawSampleTotal starts at the raw
// file's length, so the index keeps giving true offsets into it.
void openRawFiles(DriveC& drive, const DayFiles& names, RecordingState& recording);

// Closes the raw file when it is open.
void closeRawFile(RecordingState& recording);

// One byte, kept with the rest of its scan until the scan's index line is written (or the
// file is flushed or closed): a power cut loses the scan in progress, never an indexed one.
void writeRawSample(RecordingState& recording, std::uint8_t level);

// The scan in progress into the raw file now (the acquisition stops: a restart, a quit).
void flushRawSamples(RecordingState& recording);

// One index line for the scan that just ended, with the hour's count, written after the
// scan's bytes reach the raw file; the index file must exist.
void appendScanIndex(DriveC& drive, const DayFiles& names, RecordingState& recording,
                     const CountState& counts);

// The sample counters at a scan end: the total at the scan's last point. While the raw file is
// open it is the file's true length, so a scan recorded from part-way through (recording
// switched on mid-scan) still leaves true offsets in the index lines that follow.
void advanceSampleCounters(RecordingState& recording, const TraceState& trace);

// hourCount ";" scanStartSample ";" lastSampleTotal, the totals 8 wide, then CR LF.
std::string scanIndexLine(EchoCount hourCount, double scanStartSample, double lastSampleTotal);

}  // namespace pk7
