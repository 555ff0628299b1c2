// What a running station shows to onlookers (the web pages): a small state record and the
// screen, copied by the program's thread between sampling windows and read by other threads.
// The program never waits for a reader: a publish that finds the board busy is skipped. The
// screen (300 KB) is copied only when a reader asked for it since the last copy, or with a
// change of state that must not be missed: nobody reading costs nothing.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics.h"

namespace pk7 {

enum class StationState { Starting, Calibrating, Acquiring, SignalLost, InterfaceError, Stopped };

// The names the pages use, as they appear in them.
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

struct StationSnapshot {
    StationStatus status;
    Graphics screen;                     // as the latest publish that copied it left it
    std::uint64_t generation = 0;        // 0: nothing published yet; grows with every publish
    std::uint64_t screenGeneration = 0;  // the generation of the publish that copied the screen
};

// A page the program adds to the web pages: made on the server's thread from the request's
// query arguments, from what the provider reads itself (never the program's own state).
struct ExtraPage {
    unsigned status = 200;
    std::string contentType;
    std::string body;
};
using PageArguments = std::vector<std::pair<std::string, std::string>>;
using PageProvider = std::function<ExtraPage(const PageArguments&)>;

class StationBoard {
  public:
    // Time between two publishes of the program's thread, on the PC's own clock.
    static constexpr std::int64_t PUBLISH_INTERVAL_US = 250'000;

    // The program thread's working copy, never read by another thread.
    StationStatus& draft() { return draft_; }
    // Extra state kept by the program thread for building the draft.
    std::uint64_t seenDriveWrites = 0;
    std::string tenMinuteDayKey;  // the day whose file the ten-minute counts came from
    bool tenMinuteStale = true;   // a file was written since they were read
    bool referenceKnown = false;  // a scan of the acquisition has ended since the calibration
    bool stationRead = false;     // the station's identity is in the draft
    // Set once by the host before the program runs.
    bool clockIsLocal = false;   // the PC clock shows the host's local time, not UT
    std::string configuredCode;  // the observer code of the tools' configuration; empty: none

    bool due(std::int64_t elapsedUs) const {
        return !published_ || elapsedUs - lastPublishUs_ >= PUBLISH_INTERVAL_US;
    }
    // Copies the draft, and the screen when a reader asked for it, unless a reader holds the
    // board; never waits.
    bool publish(std::int64_t elapsedUs, const Graphics& screen);
    // For a change of state that must not be missed: copies the draft and the screen, waiting
    // for a reader's copy, never longer.
    void publishNow(std::int64_t elapsedUs, const Graphics& screen);

    // A copy of what was last published (readers' side).
    StationSnapshot read() const;
    StationStatus readStatus() const;
    // The generation only, for a reader that keeps something built from an earlier read.
    std::uint64_t generation() const;
    // The screen for a reader that has the copy of screen generation `have`: nothing when that
    // is still the latest, else the latest and its generation in `have`. Asks the next publish
    // for a copy; when the state was published since the last one, waits up to `wait` for it
    // (the program publishes every PUBLISH_INTERVAL_US while it runs) and then takes the older.
    std::optional<Graphics> readScreenIfNewer(std::uint64_t& have,
                                              std::chrono::milliseconds wait) const;

    // A page at `path` ("/events.json"); a later one for the same path replaces it.
    void providePage(std::string path, PageProvider provider);
    // Nothing when no page is provided at `path`; the provider runs outside the board's lock.
    std::optional<ExtraPage> extraPage(std::string_view path, const PageArguments& arguments) const;

  private:
    enum class ScreenCopy { IfAsked, Always };
    void copyIn(std::int64_t elapsedUs, const Graphics& screen, ScreenCopy copy);

    StationStatus draft_;
    bool published_ = false;
    std::int64_t lastPublishUs_ = 0;

    mutable std::mutex lock_;
    StationSnapshot shared_;           // under lock_
    mutable bool screenAsked_ = true;  // under lock_: a reader wants the next publish's screen
    mutable std::condition_variable screenCopied_;

    mutable std::mutex pagesLock_;
    std::map<std::string, std::shared_ptr<const PageProvider>, std::less<>> pages_;  // pagesLock_
};

}  // namespace pk7
