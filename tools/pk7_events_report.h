// What pk7-events makes of the event record: the listing, the day statistics and the two
// pictures (the echoes per hour with the durations, and one echo's snapshot).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/event_record.h"
#include "tools/rgb_image.h"

namespace pk7::tools::events {

// A time of the command line, UT: "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.mmm]][Z]" (a space in
// place of the T too). A date alone is its day's start, or with `dayEnd` its end (the next
// day's start), so "--from D --to D" is the whole day D. Nothing when it is not one.
std::optional<std::int64_t> parseTime(std::string_view text, bool dayEnd = false);

// The UT day "YYYY-MM-DD" of a time.
std::string dayOf(std::int64_t ms);

// One line per event, under a header line.
std::string listing(const std::vector<EchoEvent>& events);

// The events counted in one day's hourly file.
struct DayStats {
    std::string day;  // YYYY-MM-DD
    std::int64_t echoes = 0;
    double medianSeconds = 0;
    double shareOverOneSecond = 0;  // 0..1
    std::array<std::int64_t, 24> hourly{};
};

// Gathers the events one by one (a year of them needs no list), then gives the days in order.
class StatsCollector {
  public:
    void add(const EchoEvent& event);
    void add(const EventReader::Summary& event);
    std::vector<DayStats> days();

  private:
    struct Day {
        std::vector<float> durations;
        std::array<std::int64_t, 24> hourly{};
    };
    std::map<std::string, Day, std::less<>> days_;
    Day* last_ = nullptr;  // events come a day at a time: the map is looked up once a day
    std::string lastName_;
};

std::string statsText(const std::vector<DayStats>& days);

// The echoes per hour of every day from the first to the last of `days` (those of the events
// when empty), and the durations on a log scale.
inline constexpr int PLOT_WIDTH = 800;
inline constexpr int PLOT_HEIGHT = 540;
inline constexpr int PLOT_LEFT = 56;
inline constexpr int PLOT_RIGHT = PLOT_WIDTH - 16;
inline constexpr int HOURS_TOP = 40;
inline constexpr int HOURS_BOTTOM = 250;
inline constexpr int DURATIONS_TOP = 320;
inline constexpr int DURATIONS_BOTTOM = 500;
// Histogram bins: a tenth of a decade each, from 10^-1.5 s (0.03 s) to 100 s.
inline constexpr double BIN_DECADES = 0.1;
inline constexpr double FIRST_BIN_LOG = -1.5;
inline constexpr int DURATION_BINS = 35;
inline constexpr Rgb HOUR_BAR_RGB{40, 80, 200};
inline constexpr Rgb DURATION_BAR_RGB{220, 120, 20};

// The bin of a duration; durations beyond the ends go to the end bins.
int durationBin(double seconds);

RgbImage plotPicture(const std::vector<EchoEvent>& events, const std::string& firstDay,
                     const std::string& lastDay);

// The snapshot of one echo: its levels, the reference and both threshold lines, the echo's
// points shaded.
inline constexpr int SHOW_WIDTH = 640;
inline constexpr int SHOW_HEIGHT = 320;
inline constexpr int SHOW_LEFT = 40;
inline constexpr int SHOW_RIGHT = SHOW_WIDTH - 12;
inline constexpr int SHOW_TOP = 36;
inline constexpr int SHOW_BOTTOM = 290;
inline constexpr Rgb TRACE_RGB{0, 0, 0};
inline constexpr Rgb REFERENCE_RGB{0, 150, 0};
inline constexpr Rgb THRESHOLD_RGB{210, 0, 0};
inline constexpr Rgb ECHO_SHADE_RGB{255, 215, 215};

// The row of a level (0 at the bottom, 255 at the top of the plot).
int levelRow(int level);

RgbImage snapshotPicture(const EchoEvent& event);

}  // namespace pk7::tools::events
