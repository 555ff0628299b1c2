#include "files/raw_recording.h"

#include "state/numbers.h"

namespace pk7 {

namespace {

constexpr int FILE_NOT_FOUND = 2;

std::string rawPath(const AppState& app) {
    return std::string(RAW_DIR) + app.dayFiles.rawFileName;
}
std::string indexPath(const AppState& app) {
    return std::string(NDX_DIR) + app.dayFiles.indexFileName;
}

}  // namespace

// DDMMYYHH.RAW: one byte per trace point, the level 0..255, in the order measured; no header.
// DDMMYYHH.NDX: one line per scan ended while recording, CR LF after each:
//   12;     765;     765      hour count; offset of the scan's first byte; total at its end
void openRawFiles(Machine& pc, AppState& app) {
    if (app.rawFileOpen) closeRawFile(pc, app);
    const std::string index = indexPath(app);
    if (!pc.drive->exists(index)) pc.drive->writeFile(index, "");
    const std::string raw = rawPath(app);
    app.rawFile = pc.drive->openForAppend(raw, false);
    app.rawSampleTotal = static_cast<double>(pc.drive->fileSize(raw));
    app.rawFileLength = app.rawSampleTotal;
    app.rawFileOpen = true;
}

void closeRawFile(Machine& pc, AppState& app) {
    (void)pc;
    if (!app.rawFileOpen) return;
    app.rawFileOpen = false;
    app.rawFile.close();
}

void writeRawSample(Machine& pc, AppState& app, std::uint8_t level) {
    (void)pc;
    app.rawFile.writeByte(level);
    ++app.rawFileLength;
}

void advanceSampleCounters(Machine& pc, AppState& app) {
    (void)pc;
    app.lastSampleTotal = app.rawFileOpen ? app.rawFileLength : app.rawSampleTotal + app.tracePos;
    app.rawSampleTotal = app.lastSampleTotal;
}

void appendScanIndex(Machine& pc, AppState& app) {
    const std::string index = indexPath(app);
    if (!pc.drive->exists(index)) throw IoFailure(FILE_NOT_FOUND, index, "index file missing");
    pc.drive->appendFile(index,
                         scanIndexLine(app.hourCount, app.scanStartSample, app.lastSampleTotal));
}

std::string scanIndexLine(EchoCount hourCount, double scanStartSample, double lastSampleTotal) {
    return std::to_string(hourCount) + ";" + rightAligned(roundHalfAway(scanStartSample), 8) + ";" +
           rightAligned(roundHalfAway(lastSampleTotal), 8) + "\r\n";
}

}  // namespace pk7
