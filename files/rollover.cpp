#include "files/rollover.h"

#include "files/day_files.h"
#include "files/histogram.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/text_lines.h"

namespace pk7 {

void handleHourChange(Machine& pc, AppState& app) {
    const CalendarDate date = pc.getDate();
    // The ending hour and month are written under the names they had; the names move on only
    // in prepareDayFiles.
    writeHourlyFile(pc, app);
    if (date.month != decimalOrZero(app.dayFiles.reportMonthText)) writeEndedMonthReport(pc, app);
    prepareDayFiles(pc, app);
    writeMonthlyReport(pc, app);
    app.hourCount = 0;
    app.tenMinuteCount = 0;
    writeHourlyFile(pc, app);
    app.histogramScaleMax = 1;
    reloadHourlyHistogram(pc, app);
}

}  // namespace pk7
