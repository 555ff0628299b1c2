/*
 * Maps a StationStatus to named, typed values through constant tables, each entry carrying the
 * texts and the page row or metric that go with its value. A reader takes the list from
 * stationFields(), walks it in order and calls an entry's value function with the status at hand.
 * The functions capture nothing, which lets them stand in the tables as plain function pointers. A
 * value not yet known comes back as std::monostate, and the pages turn that into null or leave the
 * metric out. The alternative returned must suit the entry's FieldType, because the writer looks
 * at both.
 */
#include "web/station_fields.h"

#include <algorithm>

#include "platform/host_options.h"
#include "state/echo_band.h"

namespace pk7 {

namespace {

// Carries an optional figure of the status into the variant: empty becomes std::monostate, a
// floating-point type becomes double and the rest a 64-bit integer. An optional holding 0 is a
// known value and stays 0.
template <typename T>
FieldValue optionalValue(const std::optional<T>& value) {
    if (!value) return std::monostate{};
    // Decided at compile time from the type held, so latitudes take the double branch and times
    // and levels the integer one. The casts name the variant's alternative outright instead of
    // leaving it to overload resolution.
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<double>(*value);
    } else {
        return static_cast<std::int64_t>(*value);
    }
}

// A band edge beyond the scale is the scale's end: no level can pass it.
int levelOf(int value) {
    // An edge worked out as -5 is given as 0 and one of 270 as 255, while 130 passes unchanged.
    return std::clamp(value, 0, 255);
}

// The band edges of the thresholds; none while the reference level is not known.
EchoBand bandOf(const StationStatus& s) {
    // Reads the optional without a test, so the reference level must be present: highLevel and
    // lowLevel check it before they call. The margins go in as high, then low; swapping them would
    // exchange the two distances.
    return echoBandAround(*s.referenceLevel, s.highThresholdMargin, s.lowThresholdMargin);
}
// Works the edge out afresh from the reference and the margin in the same status, so a changed
// margin shows at once without a stored edge to keep in step.
FieldValue highLevel(const StationStatus& s) {
    if (!s.referenceLevel) return std::monostate{};
    return std::int64_t{levelOf(bandOf(s).highEdge)};
}
// The counterpart of highLevel for the other edge of the same band, with the same test before
// bandOf.
FieldValue lowLevel(const StationStatus& s) {
    if (!s.referenceLevel) return std::monostate{};
    return std::int64_t{levelOf(bandOf(s).lowEdge)};
}

// The fields inside the "station" object, in their order there. They have no row or metric of
// their own: the page's stationText() joins code, name and city into one cell, reading them by
// these names, so a renamed key must be changed in that script too.
constexpr StationField STATION_MEMBERS[] = {
    {.name = "observer_code",
     .type = FieldType::Text,
     .help = "the code of `rmob.conf`, else the one the RMOB files are named after",
     .value = [](const StationStatus& s) -> FieldValue {
         // An empty code is published as null instead of "". stationText() drops either one, so
         // the cell does not begin with a stray comma.
         if (s.observerCode.empty()) return std::monostate{};
         return s.observerCode;
     }},
    {.name = "name",
     .type = FieldType::Text,
     .help = "first name and name",
     .value = [](const StationStatus& s) -> FieldValue { return s.observerName; }},
    {.name = "city",
     .type = FieldType::Text,
     .help = "",
     .value = [](const StationStatus& s) -> FieldValue { return s.city; }},
    {.name = "latitude_degrees",
     .type = FieldType::Degrees,
     .unit = "degrees",
     .help = "north positive; `null` when the observer file has none",
     .value = [](const StationStatus& s) { return optionalValue(s.latitudeDegrees); }},
    {.name = "longitude_degrees",
     .type = FieldType::Degrees,
     .unit = "degrees",
     .help = "east positive; `null` when the observer file has none",
     .value = [](const StationStatus& s) { return optionalValue(s.longitudeDegrees); }},
};

// The order here is the order of the JSON keys, the page's rows, the fields' metrics and the
// README's tables. The designated initializers must follow the member order of StationField. A
// name is also used by hand in the script expressions and in the page's show(), for example
// s.high_threshold_level, so renaming an entry means changing those as well.
constexpr StationField STATION_FIELDS[] = {
    {.name = "version",
     .type = FieldType::Text,
     .help = "the program's version, `7.1.0`",
     .value = [](const StationStatus&) -> FieldValue { return std::string(packageVersion()); }},
    {.name = "state",
     .type = FieldType::Text,
     .help = "`starting`, `calibrating`, `acquiring`, `signal lost` (the last scan's mean level "
             "was 0), `interface error`, `stopped`",
     .value = [](const StationStatus& s) -> FieldValue {
         // The name is copied into a std::string because the variant holds text by value. There is
         // no row for it: the page's show() writes it into the heading. The metrics give it as one
         // labelled series per state.
         return std::string(stationStateName(s.state));
     }},
    {.name = "station",
     .type = FieldType::Object,
     .help = "the station, from the observer file:",
     .value = [](const StationStatus&) -> FieldValue { return std::monostate{}; },
     .row = {.label = "Station", .cell = "station", .script = "stationText(s.station)"},
     .members = STATION_MEMBERS,
     .memberCount = std::size(STATION_MEMBERS)},
    {.name = "station_time",
     .type = FieldType::Time,
     .unit = "UTC",
     .help = "the station's clock at the last publish",
     .value = [](const StationStatus& s) { return optionalValue(s.stationTime); },
     .row = {.label = "Station time (UTC)"}},
    {.name = "uptime_seconds",
     .type = FieldType::Number,
     .unit = "s",
     .help = "since the program started (the page shows it as `3 d 04:12:09`)",
     .value = [](const StationStatus& s) -> FieldValue { return s.uptimeSeconds; },
     .row = {.label = "Uptime", .cell = "uptime", .script = "uptimeText(s.uptime_seconds)"}},
    {.name = "reference_level",
     .type = FieldType::Integer,
     .unit = "level",
     .help = "mean level of the last scan; `null` while calibrating, until a scan of the "
             "acquisition ends",
     .value = [](const StationStatus& s) { return optionalValue(s.referenceLevel); },
     .row = {.label = "Reference level"},
     .metric = {"pk7_reference_level", "gauge", "Mean signal level of the last scan (CTS edges)."}},
    {.name = "high_threshold_margin_level",
     .type = FieldType::Integer,
     .unit = "level",
     .help = "the high threshold as set, below the reference",
     .value = [](const StationStatus& s) -> FieldValue {
         // The margin is published as set, not clamped like the edge, so the two need not add up
         // to the reference near the ends of the scale. With a reference of 10 and a margin of 15
         // the level reads 0, not -5.
         return std::int64_t{s.highThresholdMargin};
     },
     .row = {.label = "High threshold: margin, level",
             .cell = "high_threshold",
             .script = R"(s.high_threshold_margin_level + ", " + known(s.high_threshold_level))"},
     .metric = {"pk7_high_threshold_margin_level", "gauge",
                "High threshold: an echo at this many levels below the reference."}},
    {.name = "high_threshold_level",
     .type = FieldType::Integer,
     .unit = "level",
     .help = "the band edge of the high threshold: an echo at or below it; `null` while the "
             "reference is",
     .value = highLevel,
     .metric = {"pk7_high_threshold_level", "gauge",
                "Band edge of the high threshold (CTS edges)."}},
    {.name = "low_threshold_margin_level",
     .type = FieldType::Integer,
     .unit = "level",
     .help = "the low threshold as set, above the reference",
     .value = [](const StationStatus& s) -> FieldValue {
         // The row's script puts margin and edge in one cell, such as "20, 150", or "20, none yet"
         // while the reference is null. That is why low_threshold_level has no row of its own.
         return std::int64_t{s.lowThresholdMargin};
     },
     .row = {.label = "Low threshold: margin, level",
             .cell = "low_threshold",
             .script = R"(s.low_threshold_margin_level + ", " + known(s.low_threshold_level))"},
     .metric = {"pk7_low_threshold_margin_level", "gauge",
                "Low threshold: an echo at this many levels above the reference."}},
    {.name = "low_threshold_level",
     .type = FieldType::Integer,
     .unit = "level",
     .help = "the band edge of the low threshold: an echo at or above it; `null` while the "
             "reference is",
     .value = lowLevel,
     .metric = {"pk7_low_threshold_level", "gauge", "Band edge of the low threshold (CTS edges)."}},
    {.name = "current_level",
     .type = FieldType::Integer,
     .unit = "level",
     .help = "the level of the last sampling window",
     .value = [](const StationStatus& s) -> FieldValue { return std::int64_t{s.currentLevel}; },
     .metric = {"pk7_current_level", "gauge",
                "Signal level of the last sampling window (CTS edges)."}},
    {.name = "sampling_window_reads",
     .type = FieldType::Number,
     .unit = "reads",
     .help = "the sampling window, in modem status reads (while calibrating, the window being "
             "tried)",
     .value = [](const StationStatus& s) -> FieldValue { return s.samplingWindowReads; },
     .row = {.label = "Sampling window (reads)"}},
    {.name = "scan_time_seconds",
     .type = FieldType::Integer,
     .unit = "s",
     .help = "one scan of 255 points; `null` while it is not known",
     .value = [](const StationStatus& s) { return optionalValue(s.scanTimeSeconds); },
     .row = {.label = "Scan time (s)"}},
    {.name = "dead_time_points",
     .type = FieldType::Integer,
     .unit = "points",
     .help = "the echo dead time",
     .value = [](const StationStatus& s) -> FieldValue { return std::int64_t{s.deadTimePoints}; }},
    {.name = "save_interval_minutes",
     .type = FieldType::Integer,
     .unit = "min",
     .help = "how often the counts are saved (0: at every echo)",
     .value = [](const StationStatus& s) -> FieldValue {
         // 0 is a setting in its own right, so it goes out as 0 and not as null.
         return std::int64_t{s.saveIntervalMinutes};
     }},
    {.name = "hour_count",
     .type = FieldType::Integer,
     .unit = "echoes",
     .help = "echoes of the current hour",
     .value = [](const StationStatus& s) -> FieldValue { return s.hourCount; },
     .row = {.label = "Echoes this hour"},
     .metric = {"pk7_hour_echoes", "gauge", "Echoes counted in the current hour."}},
    {.name = "ten_minute_count",
     .type = FieldType::Integer,
     .unit = "echoes",
     .help = "echoes of the current ten-minute slot",
     .value = [](const StationStatus& s) -> FieldValue { return s.tenMinuteCount; }},
    {.name = "echoes_counted_total",
     .type = FieldType::Integer,
     .unit = "echoes",
     .help = "echoes counted since the program started",
     .value = [](const StationStatus& s) -> FieldValue { return s.echoesCounted; },
     .metric = {"pk7_echoes_counted_total", "counter",
                "Meteor echoes counted since the program started."}},
    {.name = "windows_sampled_total",
     .type = FieldType::Integer,
     .unit = "windows",
     .help = "acquisition sampling windows since the program started",
     .value = [](const StationStatus& s) -> FieldValue { return s.windowsSampled; },
     .metric = {"pk7_windows_sampled_total", "counter",
                "Acquisition sampling windows since the program started."}},
    {.name = "last_file_write_time",
     .type = FieldType::Time,
     .unit = "UTC",
     .help = "when the station last wrote a file (the count files at least hourly); `null` "
             "before the first",
     .value = [](const StationStatus& s) { return optionalValue(s.lastFileWrite); },
     .row = {.label = "Last file write"},
     .metric = {"pk7_last_count_write_timestamp_seconds", "gauge",
                "Unix time of the last file written (the count files at least hourly).",
                "`time() - pk7_last_count_write_timestamp_seconds > 7200` is a station that "
                "stopped writing."}},
    {.name = "no_signal_seconds",
     .type = FieldType::Integer,
     .unit = "s",
     .help = "during a calibration, the seconds since the box last gave a transition (60 or "
             "more: no signal from the box); 0 otherwise",
     .value = [](const StationStatus& s) -> FieldValue { return s.noSignalSeconds; }},
    {.name = "hourly_counts",
     .type = FieldType::Counts,
     .unit = "echoes",
     .help = "the day's 24 counts, slot 0 at 00:00; `null` where none is known (`?` in the file)",
     .value = [](const StationStatus& s) -> FieldValue {
         // A view, not a copy: it points into the status passed in and must not be used after that
         // status is gone. The writer finishes with it while it still holds the status.
         return std::span<const std::int64_t>(s.hourlyCounts);
     }},
    {.name = "ten_minute_counts",
     .type = FieldType::Counts,
     .unit = "echoes",
     .help = "the day's 144 counts, slot 0 at 00:00; `null` where none is known (`?` in the file)",
     .value = [](const StationStatus& s) -> FieldValue {
         // Slots run six to the hour, so 14:30 is slot 14 * 6 + 3 = 87. The page's fillTenMinute()
         // relies on the same layout. The view has the same lifetime as the hourly one.
         return std::span<const std::int64_t>(s.tenMinuteCounts);
     }},
};

}  // namespace

// The list is a constant with static storage, so the span stays valid for the whole run and may be
// kept. The members of "station" are reached through that entry, not through this span.
std::span<const StationField> stationFields() {
    return STATION_FIELDS;
}

}  // namespace pk7
