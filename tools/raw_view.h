// An hour's raw recording read with its scan index: the scans, where their levels lie in the raw
// file, the hour's echo count at each scan end, and their times in seconds from the hour's first
// indexed scan (scan number times the scan time, a point being 1/255 of a scan).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/readers.h"
#include "tools/rgb_image.h"

namespace pk7::tools {

inline constexpr int SCAN_POINTS = 255;

struct RawScan {
    int line = 0;                 // its index line, from 1
    int hourCount = 0;            // echoes of the hour at the scan's end
    std::optional<int> echoStep;  // echoes counted since the previous indexed scan's end;
                                  // nothing for the first line or after a reset of the count
    std::uint64_t offset = 0;     // its first byte in the raw file, as the index gives it
    int byteCount = 0;            // bytes of it the raw file holds (255 unless cut short)
    int firstPoint = 0;           // the point of its first byte: a scan whose recording began
                                  // within it holds only its last points
    std::int64_t scanNumber = 0;  // scans since the first indexed one, recorded or not
    bool resumed = false;         // first scan after the recording was reopened
    bool gapKnown = true;         // whether the scans missed before it could be counted
};

struct RawRecording {
    std::string rawName;
    std::string indexName;
    std::vector<std::uint8_t> levels;  // the whole raw file
    std::vector<RawScan> scans;
    // What the files say about themselves that a reader must know: samples no index line
    // covers, stretches whose index lines count more samples than the raw file holds.
    std::vector<std::string> notes;
};

// Reads and checks the pair; ToolError naming the file (and the index line) when they do not
// fit together: offsets that go back, a raw file cut short of the scans its index lists.
RawRecording loadRecording(const std::filesystem::path& rawFile,
                           const std::filesystem::path& indexFile);

// The index file beside a raw file: same name with ".NDX" in the same folder, else in the
// station's "ndx" folder next to the "raw" one (names matched ignoring case).
std::optional<std::filesystem::path> indexFileOf(const std::filesystem::path& rawFile);

// The settings file of the station tree the raw file lies in (c:\pelkorv7\datas\raw\...).
std::optional<std::filesystem::path> settingsFileOf(const std::filesystem::path& rawFile);

double pointSeconds(const RawScan& scan, int point, double scanTimeSeconds);

// Which scans (index lines, from 1, both included) and which seconds are shown.
struct RawSelection {
    int firstLine = 1;
    int lastLine = 0;  // 0: up to the last line
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
};

// The scans the selection takes, as indexes into recording.scans.
std::vector<std::size_t> selectedScans(const RawRecording& recording, const RawSelection& selection,
                                       double scanTimeSeconds);

// One row per scan: line, seconds, offset, bytes, hour count, echo step, levels.
std::string scanListing(const RawRecording& recording, double scanTimeSeconds);

// line,point,offset,seconds,level,hour_count per point of the selection.
std::string levelsCsv(const RawRecording& recording, const RawSelection& selection,
                      double scanTimeSeconds);

// Levels against time; the scan ends at which the echo count stepped up are marked in red with
// the step.
RgbImage levelPlot(const RawRecording& recording, const RawSelection& selection,
                   double scanTimeSeconds);

}  // namespace pk7::tools
