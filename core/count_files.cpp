/*
 * Passes one set of references, the drive, the day's names and the counts, to the functions that
 * write and read the count files. Nothing is copied, so each call uses the names and counts as
 * they stand at that moment.
 */
#include "core/count_files.h"

#include "files/hourly_file.h"
#include "files/ten_minute_file.h"

namespace pk7 {

void CountFiles::writeHour() const {
    writeHourlyFile(drive_, names_, counts_);
}

void CountFiles::writeSlot() const {
    writeTenMinuteFile(drive_, names_, counts_);
}

void CountFiles::clearSlot() const {
    clearTenMinuteSlot(drive_, names_, counts_);
}

void CountFiles::loadSlot() {
    loadTenMinuteCount(drive_, names_, counts_);
}

void CountFiles::loadHour() {
    counts_.hourCount = storedHourCount(drive_, names_, counts_.currentHour);
}

HourlyBars CountFiles::readBars() const {
    return readHourlyBars(drive_, names_);
}

// A count not yet restored is skipped, since writing it could replace a larger stored one.
void CountFiles::saveHeld() const {
    if (counts_.countsHeld.hour()) writeHour();
    if (counts_.countsHeld.slot()) writeSlot();
}

void CountFiles::saveHeldAfterFailure() const {
    // A failure in one file (the raw folder gone) does not take the hour's counts with it.
    try {
        if (counts_.countsHeld.hour()) writeHour();
    } catch (const IoFailure&) {
    }
    try {
        if (counts_.countsHeld.slot()) writeSlot();
    } catch (const IoFailure&) {
    }
}

}  // namespace pk7
