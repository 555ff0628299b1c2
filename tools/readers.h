// Readers of the station's files for the tools: strict where the main program is lenient, so a
// file that was cut short or edited by hand stops a tool with the file and the line named
// instead of turning into wrong counts in a published table.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/day_files.h"
#include "state/app_state.h"

namespace pk7::tools {

// Bad input or a failed file operation: the file, the line (from 1; 0 for the file as a whole)
// and what is wrong. The tools end with exit code 1 and this text.
class ToolError : public std::runtime_error {
  public:
    ToolError(std::string file, int line, const std::string& what);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    // "FILE:LINE: what" (or "FILE: what"), for standard error.
    std::string report() const;

  private:
    std::string file_;
    int line_;
};

// The most the station's files hold: a raw recording, and any of its text files (the largest,
// an hour's index at a scan a second, is some 100 KB).
inline constexpr std::size_t MAX_RAW_READ_BYTES = 64 << 20;
inline constexpr std::size_t MAX_TEXT_READ_BYTES = 4 << 20;

// The whole file; ToolError naming it when it cannot be read, is not a regular file (a FIFO
// would never end) or holds more than `maxBytes`.
std::string readWholeFile(const std::filesystem::path& path,
                          std::size_t maxBytes = MAX_RAW_READ_BYTES);

// A text file's lines: each ended by CR LF (a lone LF is taken too); a final line without a
// line end is kept and flagged.
struct TextLines {
    std::vector<std::string> lines;
    bool lastLineEnded = true;
};
TextLines splitLines(std::string_view content);

// Code page 437 text quoted for a message on a UTF-8 terminal.
std::string shown(std::string_view cp437);

// The entry in `folder` whose name matches `name` ignoring case (DOS names are case-blind);
// nothing when there is none.
std::optional<std::filesystem::path> findCaseBlind(const std::filesystem::path& folder,
                                                   std::string_view name);

// OBSERVER.CFG: 40 lines, every key line in place.
ObserverInfo readObserverFile(const std::filesystem::path& path);

// One day's counts by hour: a count, or nothing for "?".
using DayCounts = std::array<std::optional<int>, 24>;

// DDMMYYYY.sta: 24 lines "h;count" or "h;?", h from 0 in order.
DayCounts readHourlyFile(const std::filesystem::path& path);

using pk7::daysInMonth;  // the one rule of the day files

// "jan" ... "dec".
std::string_view monthAbbreviation(int month);

// One month of hourly counts, one entry per real day of the month.
struct MonthCounts {
    int year = 0;
    int month = 0;
    std::vector<DayCounts> days;
};

// The month's hourly files DDMMYYYY.sta in `staFolder`; a day without a file has no counts.
MonthCounts readMonthFromHourlyFiles(const std::filesystem::path& staFolder, int year, int month);

// The station's record of the time without signal for each day of the month, from the files
// DDMMYYYY.nsg in `folder` (files/no_signal_layout.h); a day without a file, or no folder,
// has none.
std::vector<std::array<int, 24>> readNoSignalMonth(const std::filesystem::path& folder, int year,
                                                   int month);

// Every counted hour of `month` with more than half an hour without signal in `record` turns
// into an hour not counted ("???"): its count is no observation. Returns how many it turned.
int markHoursWithoutSignal(MonthCounts& month, const std::vector<std::array<int, 24>>& record);

// The month and year a report's name RMOBMMYY.txt gives (years 1980 to 2079).
struct ReportMonth {
    int year = 0;
    int month = 0;
};
std::optional<ReportMonth> reportMonthOfName(std::string_view fileName);

// A monthly report RMOBMMYY.txt as the station writes it: header, 31 day rows of 24 cells, the
// 15 lines of the station block. Rows past the month's last day must hold no count.
MonthCounts readMonthFromReport(const std::filesystem::path& path, int year, int month);

// One line of an hour's index file DDMMYYHH.NDX.
struct IndexLine {
    int hourCount = 0;            // echoes of the hour at the scan's end
    std::uint64_t scanStart = 0;  // offset of the scan's first byte in the raw file
    std::uint64_t total = 0;      // sample total at the previous scan's end
};

// Every line "count;offset;total", the numbers right-aligned in 8 characters or wider.
std::vector<IndexLine> readIndexFile(const std::filesystem::path& path);

// The scan time in seconds of a settings file PK7.CFG (its 6th line); nothing when the line
// holds no scan time yet (0).
std::optional<int> readSettingsScanTime(const std::filesystem::path& path);

}  // namespace pk7::tools
