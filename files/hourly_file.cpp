#include "files/hourly_file.h"

namespace pk7 {

void writeHourlyFile(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void resetHourlyFile(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

}  // namespace pk7
