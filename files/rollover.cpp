#include "files/rollover.h"

#include "files/day_files.h"
#include "files/histogram.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/ten_minute_file.h"
#include "files/text_lines.h"

namespace pk7 {

void handleHourChange(Machine& pc, AppState& app) {
    const CalendarDate date = pc.getDate();
    // The ending hour and month are written under the names they had; the names move on only
    // in prepareDayFiles.
    writeHourlyFile(pc, app);
    // No ten-minute boundary was seen in the ending hour's last minutes (a scan longer than a
    // minute): its slot is written under the hour it was counted in, not dropped.
    if (app.slotCountRestored && hourOfSlot(app.tenMinuteSlot) == app.currentHour)
        writeTenMinuteFile(pc, app);
    // Until the new hour is restored, the counts in memory belong to no hour of the names.
    app.countsRestored = false;
    app.slotCountRestored = false;
    if (date.month != decimalOrZero(app.dayFiles.reportMonthText)) writeEndedMonthReport(pc, app);
    prepareDayFiles(pc, app);
    writeMonthlyReport(pc, app);
    // The new hour and slot go on from what the files hold for them: after a clock that went
    // back they already hold counts, which a start from 0 would overwrite with smaller ones.
    app.hourCount = storedHourCount(pc, app);
    loadTenMinuteCount(pc, app);
    app.countsRestored = true;
    app.slotCountRestored = true;
    writeHourlyFile(pc, app);
    app.histogramScaleMax = 1;
    reloadHourlyHistogram(pc, app);
}

}  // namespace pk7
