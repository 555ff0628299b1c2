// What a running station publishes for onlookers: its state and figures, filled by the
// program's thread (core's report), carried by the machine's board, read by the pages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/station_board.h"

namespace pk7 {

enum class StationState { Starting, Calibrating, Acquiring, SignalLost, InterfaceError, Stopped };

inline constexpr StationState STATION_STATES[] = {
    StationState::Starting,   StationState::Calibrating,    StationState::Acquiring,
    StationState::SignalLost, StationState::InterfaceError, StationState::Stopped};

// The names the pages and the broker's messages use, as they appear in them.
std::string_view stationStateName(StationState state);

// Figures of levels are counts of rising CTS edges in one sampling window (0..255). Times are
// Unix seconds, UTC.
struct StationStatus {
    StationStatus() {
        hourlyCounts.fill(-1);
        tenMinuteCounts.fill(-1);
    }
    StationState state = StationState::Starting;
    std::optional<std::int64_t> stationTime;  // the PC clock; none before the first look
    double uptimeSeconds = 0;
    std::optional<int> referenceLevel;  // mean level of the last scan; none before one is known
    int highThresholdMargin = 0;        // an echo: the level at or below reference - this
    int lowThresholdMargin = 0;         // an echo: the level at or above reference + this
    int currentLevel = 0;
    double samplingWindowReads = 0;      // modem status reads in one sampling window
    std::optional<int> scanTimeSeconds;  // none while the scan time is not known
    int deadTimePoints = 0;
    int saveIntervalMinutes = 0;
    std::int64_t hourCount = 0;
    std::int64_t tenMinuteCount = 0;
    std::int64_t echoesCounted = 0;   // echoes counted since the program started
    std::int64_t windowsSampled = 0;  // acquisition sampling windows since the program started
    std::optional<std::int64_t> lastFileWrite;  // the last count file write; none yet
    std::int64_t noSignalSeconds = 0;  // a calibration without any edge from the box this long
    std::array<std::int64_t, 24> hourlyCounts{};      // -1: not known ("?" in the file)
    std::array<std::int64_t, 144> tenMinuteCounts{};  // -1: not known
    // The station, from the observer file (UTF-8) and the tools' configuration.
    std::string observerCode;  // the code its RMOB files are named after
    std::string observerName;  // first name and name
    std::string city;
    std::optional<double> latitudeDegrees;   // north positive; none when the file has none
    std::optional<double> longitudeDegrees;  // east positive
};

// The program thread's working copy on the board, published whole by the board's publishes.
inline StationStatus& statusDraft(StationBoard& board) {
    return board.draft<StationStatus>();
}
// What was last published; the fresh record (starting, nothing known) before the first publish.
inline StationStatus publishedStatus(const StationBoard& board) {
    return board.published<StationStatus>();
}

}  // namespace pk7
