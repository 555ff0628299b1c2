// The raw recording's files with the parts of the record they are written from, taken once:
// the steps of the program open them and index each scan through it.
#pragma once

#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

class RecordingFiles {
  public:
    RecordingFiles(DriveC& drive, AppState& app)
        : drive_(drive), names_(app.dayFiles), recording_(app), counts_(app), trace_(app) {}

    // The hour's raw file opened for appending, its index file made sure of.
    void open() const;
    // At a scan end: its index line, with the hour's count.
    void indexScan() const;
    // At a scan end: the sample totals at the scan's last point.
    void advanceCounters() const;

  private:
    DriveC& drive_;
    const DayFiles& names_;
    RecordingState& recording_;
    const CountState& counts_;
    const TraceState& trace_;
};

}  // namespace pk7
