#include "files/ten_minute_file.h"

#include <string>

#include "files/private/count_file.h"
#include "files/text_lines.h"

namespace pk7 {

namespace {

std::string tenMinutePath(const DayFiles& names) {
    return std::string(SHT_DIR) + names.tenMinuteFileName;
}

}  // namespace

// Layout of DDMMYYYY.sht, 144 lines with CR LF, slot 0 (00:00-00:09) first:
//   0;?
//   ...
//   61;4
//   ...
//   143;?
void writeTenMinuteFile(DriveC& drive, const DayFiles& names, const CountState& counts) {
    count_file::rewriteCount(drive, tenMinutePath(names), count_file::TEN_MINUTE_LINES,
                             counts.tenMinuteSlot, counts.tenMinuteCount);
}

void clearTenMinuteSlot(DriveC& drive, const DayFiles& names, const CountState& counts) {
    count_file::rewriteCount(drive, tenMinutePath(names), count_file::TEN_MINUTE_LINES,
                             counts.tenMinuteSlot, 0, count_file::Larger::Replaced);
}

void loadTenMinuteCount(const DriveC& drive, const DayFiles& names, CountState& counts) {
    counts.tenMinuteCount = count_file::continuedCount(
        drive, tenMinutePath(names), count_file::TEN_MINUTE_LINES, counts.tenMinuteSlot);
}

SlotBoundary tenMinuteBoundary(int minute, bool slotDone, int clockSlot, int countedSlot) {
    if (minute % 10 != 0) return SlotBoundary::None;
    if (slotDone) return SlotBoundary::Passed;
    return clockSlot == countedSlot ? SlotBoundary::OpenedHere : SlotBoundary::Close;
}

std::array<EchoCount, 144> readTenMinuteCounts(const DriveC& drive, const DayFiles& names) {
    std::array<EchoCount, 144> counts;
    counts.fill(-1);
    try {
        const auto lines = readLines(readTextFile(drive, tenMinutePath(names)), counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const count_file::Stored stored = count_file::storedCountOf(lines[i]);
            if (stored.kind == count_file::Stored::Kind::Count) counts[i] = stored.count;
        }
    } catch (const IoFailure&) {
    }
    return counts;
}

}  // namespace pk7
