// The day's hourly and ten-minute files as a hand edit or a damaged disk may leave them: the
// histogram and the slot count read any bytes, or stop with the invalid-number report when the
// running line holds a figure they cannot read; every rewrite gives whole files of 24 and 144
// lines, the running line exact (never below what it held) and the others carried over as
// read; the monthly report gives one cell per line of the day file; the reset copies and
// empties it.
//   byte 0: the current hour (mod 24); byte 1: the ten-minute slot (mod 144); byte 2: the
//   hour's count; then the hourly file's bytes and, after the first "\xff\xff", the slots'.
#include "core/day_steps.h"
#include "files/count_line.h"
#include "files/hourly_file.h"
#include "files/monthly_report.h"
#include "files/ten_minute_file.h"
#include "files/text_lines.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pk7;

namespace {

constexpr const char* HOURLY = "pelkorv7/datas/sta/09032004.sta";
constexpr const char* SLOTS = "pelkorv7/datas/sht/09032004.sht";

void checkRewritten(const std::string& before, const std::string& after, int lineCount, int index,
                    EchoCount count) {
    std::vector<std::string> lines;
    FUZZ_CHECK(fuzz::crlfLines(after, lines), "a whole file");
    FUZZ_CHECK(static_cast<int>(lines.size()) == lineCount, std::to_string(lines.size()));
    const auto old = readLines(before, static_cast<std::size_t>(lineCount));
    for (int i = 0; i < lineCount; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (i == index) {
            const count_file::Stored stored =
                count_file::storedCountOf(old[static_cast<std::size_t>(i)]);
            const EchoCount kept = stored.count > count ? stored.count : count;
            FUZZ_CHECK(line == std::to_string(i) + ";" + std::to_string(kept), line);
        } else if (old[static_cast<std::size_t>(i)].empty()) {
            FUZZ_CHECK(line == std::to_string(i) + ";?", line);
        } else {
            FUZZ_CHECK(line == old[static_cast<std::size_t>(i)], line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzStation station;
    if (size < 3) return 0;
    const std::string_view rest = fuzz::bytesOf(data + 3, size - 3);
    const std::size_t split = rest.find("\xff\xff");
    const std::string hourly(rest.substr(0, split));
    const std::string slots(split == std::string_view::npos ? "" : rest.substr(split + 2));
    station.restart({2004, 3, 9, 7, 15, 0});
    station.drive.write("pelkorv7/sauve", "09032004\r\n");
    station.drive.write("pelkorv7/OBSERVER.CFG", "");
    AppState& app = *station.app;
    Machine& pc = station.machine();
    prepareDayFiles(pc, app);
    station.drive.write(HOURLY, hourly);
    station.drive.write(SLOTS, slots);
    app.currentHour = static_cast<std::int16_t>(data[0] % 24);
    app.tenMinuteSlot = static_cast<std::int16_t>(data[1] % 144);

    const auto refused = [&](const auto& read) {
        try {
            read();
            return false;
        } catch (const IoFailure& failure) {
            FUZZ_CHECK(failure.code() == 106, failure.what());
            return true;
        }
    };
    const auto runningLine = [](const std::string& file, int index) {
        return readLines(file,
                         static_cast<std::size_t>(index + 1))[static_cast<std::size_t>(index)];
    };
    const bool hourRefused =
        refused([&] { reloadHourlyHistogram(pc.gfx, CountFiles(*pc.drive, app)); });
    FUZZ_CHECK(
        hourRefused == (count_file::storedCountOf(runningLine(hourly, app.currentHour)).kind ==
                        count_file::Stored::Kind::Unreadable),
        "hour refused");
    if (hourRefused) return 0;
    const EchoCount stored = app.hourlyCounts[static_cast<std::size_t>(app.currentHour)];
    // An hour marked "?" resumes from 0; a count resumes from the whole stored number, which
    // the bars read only four characters of.
    if (stored == -1) FUZZ_CHECK(app.hourCount == 0, std::to_string(app.hourCount));
    if (refused([&] { loadTenMinuteCount(*pc.drive, app.dayFiles, app); })) return 0;

    writeMonthlyReport(*pc.drive, app.dayFiles, app.observer, pc.getDate());
    std::vector<std::string> report;
    FUZZ_CHECK(fuzz::crlfLines(station.drive.read("pelkorv7/datas/rmob/RMOB0304.txt"), report) &&
                   report.size() == 47,
               "report lines");
    std::string row = " 09|";
    for (const auto& line : readAllLines(hourly)) row += reportCell(line);
    FUZZ_CHECK(report[9] == row, report[9]);

    app.hourCount = data[2];
    writeHourlyFile(*pc.drive, app.dayFiles, app);
    checkRewritten(hourly, station.drive.read(HOURLY), 24, app.currentHour, app.hourCount);
    writeTenMinuteFile(*pc.drive, app.dayFiles, app);
    checkRewritten(slots, station.drive.read(SLOTS), 144, app.tenMinuteSlot, app.tenMinuteCount);

    const std::string beforeReset = station.drive.read(HOURLY);
    resetHourlyFile(*pc.drive, app.dayFiles);
    FUZZ_CHECK(station.drive.read("pelkorv7/datas/sta/09032004.$$$") == beforeReset, "the backup");
    std::string unknown;
    for (int h = 0; h < 24; ++h) unknown += std::to_string(h) + ";?\r\n";
    FUZZ_CHECK(station.drive.read(HOURLY) == unknown, "the emptied file");
    return 0;
}
