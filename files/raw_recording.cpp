#include "files/raw_recording.h"

namespace pk7 {

void openRawFiles(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void closeRawFile(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

void writeRawSample(Machine& pc, AppState& app, std::uint8_t level) {
    // TODO(#5)
    (void)pc;
    (void)app;
    (void)level;
}

void appendScanIndex(Machine& pc, AppState& app) {
    // TODO(#5)
    (void)pc;
    (void)app;
}

}  // namespace pk7
