/*
 * Appends trace levels to the hour's raw file and describes each ended scan by a line in the index
 * file. RecordingState carries the open file and the sample totals between calls. At a scan end
 * advanceSampleCounters has to run before appendScanIndex, which writes the total it leaves.
 */
#include "files/raw_recording.h"

#include "state/numbers.h"

namespace pk7 {

namespace {

constexpr int FILE_NOT_FOUND = 2;

std::string rawPath(const DayFiles& names) {
    return std::string(RAW_DIR) + names.rawFileName;
}
std::string indexPath(const DayFiles& names) {
    return std::string(NDX_DIR) + names.indexFileName;
}

}  // namespace

// DDMMYYHH.RAW: one byte per trace point, the level 0..255, in the order measured; no header.
// DDMMYYHH.NDX: one line per scan ended while recording, CR LF after each:
//   12;     765;     765      hour count; offset of the scan's first byte; total at its end
void openRawFiles(DriveC& drive, const DayFiles& names, RecordingState& recording) {
    // The handle is about to be replaced, so a file still open from an earlier call is closed
    // first.
    if (recording.rawFileOpen) closeRawFile(recording);
    const std::string index = indexPath(names);
    if (!drive.exists(index)) drive.writeFile(index, "");
    const std::string raw = rawPath(names);
    recording.rawFile = drive.openForAppend(raw, false);
    recording.rawSampleTotal = static_cast<double>(drive.fileSize(raw));
    recording.rawFileLength = recording.rawSampleTotal;
    recording.rawFileOpen = true;
}

void closeRawFile(RecordingState& recording) {
    if (!recording.rawFileOpen) return;
    // Cleared before the close, so a close that throws is not tried again by the next call.
    recording.rawFileOpen = false;
    recording.rawFile.close();
}

// The raw file must be open, as nothing here checks it. The length grows only once writeByte has
// returned, so it counts bytes still waiting for a flush but not one whose write threw.
void writeRawSample(RecordingState& recording, std::uint8_t level) {
    recording.rawFile.writeByte(level);
    ++recording.rawFileLength;
}

void flushRawSamples(RecordingState& recording) {
    if (recording.rawFileOpen) recording.rawFile.flush();
}

// With the raw file closed the total still advances, by the trace position: 765 and a tracePos of
// 255 give 1020.
void advanceSampleCounters(RecordingState& recording, const TraceState& trace) {
    recording.lastSampleTotal =
        recording.rawFileOpen ? recording.rawFileLength : recording.rawSampleTotal + trace.tracePos;
    recording.rawSampleTotal = recording.lastSampleTotal;
}

void appendScanIndex(DriveC& drive, const DayFiles& names, RecordingState& recording,
                     const CountState& counts) {
    const std::string index = indexPath(names);
    if (!drive.exists(index)) throw IoFailure(FILE_NOT_FOUND, index, "index file missing");
    flushRawSamples(recording);
    drive.appendFile(index, scanIndexLine(counts.hourCount, recording.scanStartSample,
                                          recording.lastSampleTotal));
}

// The difference of the two totals is the scan's length: 765 and 1020 describe the 255 bytes at
// offsets 765 to 1019.
std::string scanIndexLine(EchoCount hourCount, double scanStartSample, double lastSampleTotal) {
    return std::to_string(hourCount) + ";" + rightAligned(roundHalfAway(scanStartSample), 8) + ";" +
           rightAligned(roundHalfAway(lastSampleTotal), 8) + "\r\n";
}

}  // namespace pk7
