/*
 * Hands the raw recording's steps to the raw-file functions, using references to state that must
 * outlive the object.
 */
#include "core/recording_files.h"

#include "files/raw_recording.h"

namespace pk7 {

void RecordingFiles::open() const {
    openRawFiles(drive_, names_, recording_);
}

void RecordingFiles::indexScan() const {
    appendScanIndex(drive_, names_, recording_, counts_);
}

void RecordingFiles::advanceCounters() const {
    advanceSampleCounters(recording_, trace_);
}

}  // namespace pk7
