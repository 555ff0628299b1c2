// The raw sample and scan index files, driven point by point as the acquisition loop drives
// them, so the index offsets can be checked against the bytes of the raw file.
#include "files/raw_recording.h"

#include "core/day_steps.h"
#include "files/day_files.h"
#include "tests/files/files_fixture.h"

namespace pk7::test {
namespace {

class RawRecording : public FilesTest {
  protected:
    RawRecording() {
        startAt({2004, 1, 5, 14, 0, 5});
        drive.write(MARKER, "05012004\r\n");
        prepareDayFiles(pc(), app);
    }

    // Points `from` to 254 of a scan, each with level `level`, then the scan end's bookkeeping,
    // in the main loop's order.
    void scan(std::uint8_t level, int from = 0) {
        for (int p = from; p < app.traceWidth; ++p) {
            app.scanStartSample = app.rawSampleTotal;
            if (app.recordRaw) writeRawSample(app, level);
        }
        if (app.recordRaw) appendScanIndex(*pc().drive, app.dayFiles, app, app);
        app.tracePos = app.traceWidth;
        advanceSampleCounters(app, app);
        app.tracePos = 0;
    }
    void switchOn() {
        app.recordRaw = true;
        openRawFiles(*pc().drive, app.dayFiles, app);
    }
    void switchOff() {
        app.recordRaw = false;
        closeRawFile(app);
    }
    std::string raw() { return drive.read(std::string(RAW) + "05010414.RAW"); }
    std::string index() { return drive.read(std::string(NDX) + "05010414.NDX"); }
};

TEST(ScanIndexLine, TotalsAreEightWideAndWidenPastEightDigits) {
    EXPECT_EQ(scanIndexLine(12, 765, 765), "12;     765;     765\r\n");
    EXPECT_EQ(scanIndexLine(0, 0, 1275), "0;       0;    1275\r\n");
    EXPECT_EQ(scanIndexLine(3, 99999999, 99999999), "3;99999999;99999999\r\n");
    EXPECT_EQ(scanIndexLine(3, 100000000, 100000255), "3;100000000;100000255\r\n");
    EXPECT_EQ(scanIndexLine(-1, 2.5, 1e12), "-1;       3;1000000000000\r\n");
}

TEST_F(RawRecording, ARunStartedAtTheHourIndexesEveryScan) {
    // A calibration advanced the totals; the acquisition start sets the running total to 0.
    app.lastSampleTotal = 1275;
    switchOn();
    app.rawSampleTotal = 0;
    scan(10);
    app.hourCount = 2;
    scan(20);
    scan(30);
    EXPECT_EQ(index(),
              "0;       0;    1275\r\n"
              "2;     255;     255\r\n"
              "2;     510;     510\r\n");
    const std::string bytes = raw();
    ASSERT_EQ(bytes.size(), 765u);
    EXPECT_EQ(bytes,
              std::string(255, '\x0a') + std::string(255, '\x14') + std::string(255, '\x1e'));
}

TEST_F(RawRecording, RecordingSwitchedOnMidScanStartsTheFileThere) {
    app.rawSampleTotal = 0;
    scan(1);
    scan(2);
    // At point 100 of the third scan.
    switchOn();
    EXPECT_EQ(raw(), "");
    EXPECT_EQ(index(), "");
    scan(3, 100);
    scan(4);
    scan(5);
    // The scan recorded from its point 100 holds 155 bytes: the next scans start there.
    EXPECT_EQ(index(),
              "0;       0;     510\r\n"
              "0;     155;     155\r\n"
              "0;     410;     410\r\n");
    EXPECT_EQ(raw(),
              std::string(155, '\x03') + std::string(255, '\x04') + std::string(255, '\x05'));
}

TEST_F(RawRecording, OffAndOnWithinTheHourKeepsTheEarlierSamplesWithTrueOffsets) {
    switchOn();
    app.rawSampleTotal = 0;
    scan(0x11);
    scan(0x22);
    switchOff();
    scan(0x33);  // not recorded; the counters still advance
    switchOn();
    EXPECT_DOUBLE_EQ(app.rawSampleTotal, 510);
    scan(0x44);
    // A recalibration's restart reopens the files of the same hour once more.
    openRawFiles(*pc().drive, app.dayFiles, app);
    EXPECT_DOUBLE_EQ(app.rawSampleTotal, 765);
    scan(0x55);

    const std::string bytes = raw();
    ASSERT_EQ(bytes.size(), 1020u);
    const auto lines = splitCrlf(index());
    ASSERT_EQ(lines.size(), 4u);
    const std::uint8_t levels[] = {0x11, 0x22, 0x44, 0x55};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::size_t offset = std::stoul(lines[k].substr(lines[k].find(';') + 1, 8));
        EXPECT_EQ(offset, 255 * k) << lines[k];
        ASSERT_LT(offset + 254, bytes.size());
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[offset]), levels[k]);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[offset + 254]), levels[k]);
    }
}

TEST_F(RawRecording, LevelsAreSingleBytes) {
    switchOn();
    for (int level : {0, 255, 127, 1}) writeRawSample(app, static_cast<std::uint8_t>(level));
    flushRawSamples(app);
    EXPECT_EQ(raw(), std::string("\x00\xff\x7f\x01", 4));
    closeRawFile(app);
    EXPECT_FALSE(app.rawFileOpen);
    closeRawFile(app);  // closing a closed file does nothing
    EXPECT_FALSE(app.rawFileOpen);
}

// A reader (or a power cut) sees whole indexed scans: the scan in progress reaches the file with
// its index line, or when the acquisition stops (a flush) or the file is closed.
TEST_F(RawRecording, AScanReachesTheFileWithItsIndexLine) {
    switchOn();
    app.rawSampleTotal = 0;
    scan(7);
    app.scanStartSample = app.rawSampleTotal;
    for (int p = 0; p < 100; ++p) writeRawSample(app, 8);
    EXPECT_EQ(raw(), std::string(255, '\x07'));
    EXPECT_EQ(index(), "0;       0;       0\r\n");
    for (int p = 100; p < app.traceWidth; ++p) writeRawSample(app, 8);
    appendScanIndex(*pc().drive, app.dayFiles, app, app);
    EXPECT_EQ(raw(), std::string(255, '\x07') + std::string(255, '\x08'));
    EXPECT_EQ(index(), "0;       0;       0\r\n0;     255;     255\r\n");
    app.tracePos = app.traceWidth;
    advanceSampleCounters(app, app);

    // Stopped part-way through a scan: its points are written at once, as before.
    for (int p = 0; p < 40; ++p) writeRawSample(app, 9);
    flushRawSamples(app);
    EXPECT_EQ(raw().size(), 550u);
    for (int p = 0; p < 5; ++p) writeRawSample(app, 9);
    closeRawFile(app);
    EXPECT_EQ(raw().size(), 555u);
    EXPECT_EQ(raw().substr(510), std::string(45, '\x09'));
}

TEST_F(RawRecording, AnIndexFileDeletedWhileRecordingEndsWithIoError2) {
    switchOn();
    std::filesystem::remove(drive.host(std::string(NDX) + "05010414.NDX"));
    try {
        appendScanIndex(*pc().drive, app.dayFiles, app, app);
        FAIL() << "no error";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), 2);
    }
    EXPECT_FALSE(drive.exists(std::string(NDX) + "05010414.NDX"));
}

TEST_F(RawRecording, AFullDiskEndsTheRecordingWithTheIoError) {
    switchOn();
    writeRawSample(app, 9);
    virtualPc->drive.failWriteAfter(1);
    EXPECT_THROW(writeRawSample(app, 9), IoFailure);
    EXPECT_EQ(raw(), "\x09");
}

}  // namespace
}  // namespace pk7::test
