// The day marker "sauve" as anything may leave it, at any date and hour: the day preparation
// reads it, names today in its first line afterwards, and never replaces today's count files that
// exist.
//   bytes 0-3: the date and hour (year 1990..2099, month, day, hour); byte 4: bit 0 = today's
//   files exist beforehand with counts, bit 1 = recording on; the rest: the marker's bytes.
#include "core/day_steps.h"
#include "files/day_files.h"
#include "files/raw_recording.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pk7;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzStation station;
    if (size < 5) return 0;
    CivilDateTime when{
        1990 + data[0] % 110, 1 + data[1] % 12, 1 + data[2] % 28, data[3] % 24, 59, 0};
    const bool filesExist = data[4] & 1;
    station.restart(when);
    AppState& app = *station.app;
    app.recordRaw = data[4] & 2;
    app.language = data[4] & 4 ? "FR" : "GB";
    Machine& pc = station.machine();
    computeDayNames(app.dayFiles, pc.getDate(), app.language);
    const std::string sta = "pelkorv7/datas/sta/" + app.dayFiles.hourlyFileName;
    const std::string sht = "pelkorv7/datas/sht/" + app.dayFiles.tenMinuteFileName;
    std::error_code ec;
    std::filesystem::remove(station.drive.host(sta), ec);
    std::filesystem::remove(station.drive.host(sht), ec);
    const std::string counted = "0;5\r\n1;7\r\n";
    if (filesExist) {
        station.drive.write(sta, counted);
        station.drive.write(sht, counted);
    }
    station.drive.write("pelkorv7/sauve", fuzz::bytesOf(data + 5, size - 5));

    prepareDayFiles(pc, app);
    const std::string marker = station.drive.read("pelkorv7/sauve");
    FUZZ_CHECK(marker.substr(0, marker.find_first_of("\r\n")) == app.dayFiles.dayKey, marker);
    FUZZ_CHECK(app.currentHour == when.hour && app.tenMinuteSlot == when.hour * 6 + 5, "the slot");
    std::vector<std::string> lines;
    if (filesExist) {
        FUZZ_CHECK(station.drive.read(sta) == counted && station.drive.read(sht) == counted,
                   "today's files kept");
    } else {
        FUZZ_CHECK(fuzz::crlfLines(station.drive.read(sta), lines) && lines.size() == 24, sta);
        FUZZ_CHECK(fuzz::crlfLines(station.drive.read(sht), lines) && lines.size() == 144, sht);
    }
    FUZZ_CHECK(app.rawFileOpen == app.recordRaw, "recording files follow the setting");
    closeRawFile(app);
    // A folder of thousands of day files would make every case-blind look-up slow.
    for (const auto& file : {sta, sht, "pelkorv7/datas/raw/" + app.dayFiles.rawFileName,
                             "pelkorv7/datas/ndx/" + app.dayFiles.indexFileName})
        std::filesystem::remove(station.drive.host(file), ec);
    return 0;
}
