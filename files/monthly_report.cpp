#include "files/monthly_report.h"

namespace pk7 {

void writeMonthlyReport(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void writeEndedMonthReport(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void readObserverFile(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

}  // namespace pk7
