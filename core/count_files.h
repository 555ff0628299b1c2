// The day's count files with the counts they store, taken once from the record: the steps of
// the program write and restore the hour's and the slot's counts through it.
#pragma once

#include "files/histogram.h"
#include "platform/drive_c.h"
#include "state/app_state.h"

namespace pk7 {

class CountFiles {
  public:
    CountFiles(DriveC& drive, AppState& app) : drive_(drive), names_(app.dayFiles), counts_(app) {}

    // hourCount into the line of currentHour.
    void writeHour() const;
    // tenMinuteCount into the line of tenMinuteSlot.
    void writeSlot() const;
    // The reset command's slot: 0, whatever the file held.
    void clearSlot() const;
    // tenMinuteCount from what the file holds for tenMinuteSlot.
    void loadSlot();
    // hourCount from what the file holds for currentHour.
    void loadHour();
    // The day's hourly file read for the histogram's bars.
    HourlyBars readBars() const;
    CountState& counts() const { return counts_; }

    // The counts of the hour and of the slot, as far as this run restored them from the files.
    void saveHeld() const;
    // After an I/O failure: each count write is still tried, whatever became of the other.
    void saveHeldAfterFailure() const;

  private:
    DriveC& drive_;
    const DayFiles& names_;
    CountState& counts_;
};

}  // namespace pk7
