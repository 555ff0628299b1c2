/*
 * Turns a station's status into three texts: a JSON object, a metrics text with HELP and TYPE
 * lines, and an HTML page whose script draws what it fetches. The JSON and the metrics take their
 * threshold levels from the same two helpers, so they agree for the same status. A value that is
 * not known becomes null in the JSON, while in the metrics its series is left out. The page's
 * script looks figures up by the field names statusJson writes, so a name changed in one place
 * must change in the other.
 */
#include "platform/station_pages.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <type_traits>

#include "platform/host_options.h"

namespace pk7 {

namespace {

// Texts come as UTF-8 and pass as they are; quotes, backslashes and control bytes are escaped.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    // The bytes must be unsigned: where plain char is signed, the bytes of a UTF-8 letter are
    // negative, would pass the test for less than 0x20 and be escaped as control bytes.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Gives six significant digits without trailing zeros: 0.25 stays 0.25, and 1234567 becomes
// 1.23457e+06, which JSON still reads as a number.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Full precision for figures such as a Unix time.
std::string preciseNumber(double value) {
    char text[40];
    // Fifteen significant digits hold a ten-digit Unix time with five decimals; the six digits of
    // number() would round such a time to ten thousands of seconds.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Writes the counts as a JSON array in their order. A negative count stands for one that is not
// known and becomes null, which the page shows as "?"; a count of 0 stays 0, so the two can be
// told apart.
template <std::size_t N>
void appendCounts(std::string& out, const std::array<std::int64_t, N>& counts) {
    out += '[';
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        out += counts[i] < 0 ? std::string("null") : std::to_string(counts[i]);
    }
    out += ']';
}

// A band edge beyond the scale is the scale's end: no level can pass it.
int levelOf(int value) {
    // With a reference of 10 and a margin of 20 the high edge would be -10 and becomes 0; with 250
    // and 20 the low edge would be 270 and becomes 255.
    return std::clamp(value, 0, 255);
}

// One member of a JSON object. The name is quoted when it is written, but the value goes out as it
// stands, so a text must have passed through jsonText first and a missing value must already be
// the word null.
struct Field {
    std::string_view name;
    std::string value;  // JSON text
};

std::string jsonText(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

// Gives a number as JSON text, or null when there is none. Floating-point values get five fixed
// decimals, so 50.5 becomes 50.50000; whole numbers are written exactly.
template <typename T>
std::string optionalNumber(const std::optional<T>& value) {
    if (!value) return "null";
    if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        std::snprintf(text, sizeof text, "%.5f", *value);
        return text;
    } else {
        return std::to_string(*value);
    }
}

// "2027-01-03T00:52:32Z"; null when not known.
std::string isoTime(const std::optional<std::int64_t>& unixSeconds) {
    // This null carries no quotes, while a time brings its own from the format below, so the
    // caller adds none in either case.
    if (!unixSeconds) return "null";
    const std::time_t seconds = static_cast<std::time_t>(*unixSeconds);
    std::tm utc{};
    // gmtime_r fails when the year does not fit its field; such a time is given as not known.
    if (gmtime_r(&seconds, &utc) == nullptr) return "null";
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The band edges of the thresholds; none while the reference level is not known.
std::optional<int> highLevel(const StationStatus& s) {
    if (!s.referenceLevel) return std::nullopt;
    // The high threshold lies below the reference: a reference of 120 and a margin of 15 give an
    // edge at 105.
    return levelOf(*s.referenceLevel - s.highThresholdMargin);
}
std::optional<int> lowLevel(const StationStatus& s) {
    if (!s.referenceLevel) return std::nullopt;
    // The low threshold is the mirror image, above the reference: 120 and a margin of 15 give 135.
    return levelOf(*s.referenceLevel + s.lowThresholdMargin);
}

// Builds the nested "station" object of the status. An empty observer code becomes null, which the
// page drops from its station line; an empty name or city stays an empty string, and the page
// drops that too.
std::string stationObject(const StationStatus& s) {
    const Field fields[] = {
        {"observer_code", s.observerCode.empty() ? "null" : jsonText(s.observerCode)},
        {"name", jsonText(s.observerName)},
        {"city", jsonText(s.city)},
        {"latitude_degrees", optionalNumber(s.latitudeDegrees)},
        {"longitude_degrees", optionalNumber(s.longitudeDegrees)},
    };
    std::string out = "{";
    for (const Field& field : fields) {
        // Only the opening brace makes the size 1, so the comma is left out before the first field
        // and set before each later one.
        if (out.size() > 1) out += ',';
        appendJsonString(out, field.name);
        out += ':';
        out += field.value;
    }
    return out + "}";
}

// A label value of the metrics: no spaces ("signal lost" is signal_lost).
std::string labelValue(std::string_view name) {
    std::string value(name);
    // Only spaces are replaced: a state name with a quote, a backslash or a line break would need
    // escaping before it could stand in a label.
    for (char& c : value)
        if (c == ' ') c = '_';
    return value;
}

}  // namespace

// Writes the plain fields from a table and then the two count arrays by hand, on a single line
// closed by a line break. Levels that depend on a missing reference come out as null, while their
// margins are always given.
std::string statusJson(const StationStatus& s) {
    const Field fields[] = {
        {"version", jsonText(packageVersion())},
        {"state", jsonText(stationStateName(s.state))},
        {"station", stationObject(s)},
        {"station_time", isoTime(s.stationTime)},
        {"uptime_seconds", number(s.uptimeSeconds)},
        {"reference_level", optionalNumber(s.referenceLevel)},
        {"high_threshold_margin_level", std::to_string(s.highThresholdMargin)},
        {"high_threshold_level", optionalNumber(highLevel(s))},
        {"low_threshold_margin_level", std::to_string(s.lowThresholdMargin)},
        {"low_threshold_level", optionalNumber(lowLevel(s))},
        {"current_level", std::to_string(s.currentLevel)},
        {"sampling_window_reads", number(s.samplingWindowReads)},
        {"scan_time_seconds", optionalNumber(s.scanTimeSeconds)},
        {"dead_time_points", std::to_string(s.deadTimePoints)},
        {"save_interval_minutes", std::to_string(s.saveIntervalMinutes)},
        {"hour_count", std::to_string(s.hourCount)},
        {"ten_minute_count", std::to_string(s.tenMinuteCount)},
        {"echoes_counted_total", std::to_string(s.echoesCounted)},
        {"windows_sampled_total", std::to_string(s.windowsSampled)},
        {"last_file_write_time", isoTime(s.lastFileWrite)},
        {"no_signal_seconds", std::to_string(s.noSignalSeconds)},
    };
    std::string out = "{";
    for (const Field& field : fields) {
        appendJsonString(out, field.name);
        out += ':';
        out += field.value;
        // Each field can end with a comma because the two arrays always follow; if they were taken
        // out, the last comma would make the JSON invalid.
        out += ',';
    }
    out += "\"hourly_counts\":";
    appendCounts(out, s.hourlyCounts);
    out += ",\"ten_minute_counts\":";
    appendCounts(out, s.tenMinuteCounts);
    out += "}\n";
    return out;
}

// Builds the Prometheus text: for each metric a HELP line, a TYPE line and one sample such as
// "pk7_hour_echoes 12". The station's figures come from the status, those of the process and the
// last upload from `process`.
std::string metricsText(const StationStatus& s, const ProcessFigures& process) {
    // Name, type and help are views, which works because they are string literals; a text made at
    // run time would need an owner, as the value has.
    struct Metric {
        std::string_view name;
        std::string_view type;
        std::string_view help;
        std::optional<std::string> value;  // none: the series is left out
    };
    // This helper and the next keep a missing value missing. Writing 0 instead would read as a
    // real time in 1970 or a real level.
    const auto optionalSeconds = [](const std::optional<std::int64_t>& seconds) {
        return seconds ? std::optional<std::string>(std::to_string(*seconds)) : std::nullopt;
    };
    const auto optionalLevel = [](const std::optional<int>& level) {
        return level ? std::optional<std::string>(std::to_string(*level)) : std::nullopt;
    };
    const Metric metrics[] = {
        {"pk7_echoes_counted_total", "counter", "Meteor echoes counted since the program started.",
         std::to_string(s.echoesCounted)},
        {"pk7_hour_echoes", "gauge", "Echoes counted in the current hour.",
         std::to_string(s.hourCount)},
        {"pk7_current_level", "gauge", "Signal level of the last sampling window (CTS edges).",
         std::to_string(s.currentLevel)},
        {"pk7_reference_level", "gauge", "Mean signal level of the last scan (CTS edges).",
         optionalLevel(s.referenceLevel)},
        {"pk7_high_threshold_margin_level", "gauge",
         "High threshold: an echo at this many levels below the reference.",
         std::to_string(s.highThresholdMargin)},
        {"pk7_low_threshold_margin_level", "gauge",
         "Low threshold: an echo at this many levels above the reference.",
         std::to_string(s.lowThresholdMargin)},
        {"pk7_high_threshold_level", "gauge", "Band edge of the high threshold (CTS edges).",
         optionalLevel(highLevel(s))},
        {"pk7_low_threshold_level", "gauge", "Band edge of the low threshold (CTS edges).",
         optionalLevel(lowLevel(s))},
        {"pk7_windows_sampled_total", "counter",
         "Acquisition sampling windows since the program started.",
         std::to_string(s.windowsSampled)},
        {"pk7_last_count_write_timestamp_seconds", "gauge",
         "Unix time of the last file written (the count files at least hourly).",
         optionalSeconds(s.lastFileWrite)},
        {"pk7_last_upload_timestamp_seconds", "gauge",
         "Unix time of the last RMOB upload that went through.",
         optionalSeconds(process.lastUpload)},
        {"process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.",
         preciseNumber(process.cpuSeconds)},
        {"process_start_time_seconds", "gauge",
         "Start time of the process since unix epoch in seconds.",
         process.startTimeSeconds
             ? std::optional<std::string>(preciseNumber(*process.startTimeSeconds))
             : std::nullopt},
        {"process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
         process.residentBytes ? std::optional<std::string>(std::to_string(*process.residentBytes))
                               : std::nullopt},
        {"process_open_fds", "gauge", "Number of open file descriptors.",
         process.openFds ? std::optional<std::string>(std::to_string(*process.openFds))
                         : std::nullopt},
    };
    std::string out;
    for (const Metric& m : metrics) {
        // The HELP and TYPE lines go with the sample, so a metric without a value leaves no trace
        // in the text.
        if (!m.value) continue;
        // The help goes out unescaped, so the texts in the table must hold no line break or
        // backslash.
        out += "# HELP " + std::string(m.name) + " " + std::string(m.help) + "\n";
        out += "# TYPE " + std::string(m.name) + " " + std::string(m.type) + "\n";
        out += std::string(m.name) + " " + *m.value + "\n";
    }
    out += "# HELP pk7_build_info The program's version: always 1.\n";
    out += "# TYPE pk7_build_info gauge\n";
    // A sample's value has to be a number, so the version travels as a label and the value is a
    // constant 1.
    out += "pk7_build_info{version=\"" + std::string(packageVersion()) + "\"} 1\n";
    // One series per state, 1 for the state in force, as dashboards expect of an enumeration.
    out += "# HELP pk7_signal_state Station state: 1 for the state in force.\n";
    out += "# TYPE pk7_signal_state gauge\n";
    // Each state listed here gets a series, with 0 when it is not in force, so a change of state
    // shows as one series falling and another rising. A state added to the enumeration must be
    // added here as well, or no series would be 1 while it lasts.
    for (StationState state :
         {StationState::Starting, StationState::Calibrating, StationState::Acquiring,
          StationState::SignalLost, StationState::InterfaceError, StationState::Stopped}) {
        out += "pk7_signal_state{state=\"" + labelValue(stationStateName(state)) + "\"} " +
               (state == s.state ? "1" : "0") + "\n";
    }
    return out;
}

// Gives the whole page, style and script included, as a view of a string literal, which lives as
// long as the program. The script's addresses are relative, so status.json, screen.png and
// events.json are looked for beside the page itself. It puts texts in through textContent, so a
// station name holding markup is shown as plain characters.
std::string_view indexHtml() {
    // The script's tick runs once a second. A failed status fetch, or an exception while show
    // fills the page, puts "not reachable" in the heading. The screen loads into a hidden image
    // and is swapped in only once complete, so a failed load leaves the old picture. eventsDue is
    // set to 4 after a look at the echoes, so four ticks pass and the fifth looks again; if that
    // fails, the old table stays. The ten-minute counts are read as 24 rows of 6: 10:30 is entry
    // 10 * 6 + 3 = 63.
    return R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Pelkorv7 station</title>
<style>
body{font-family:sans-serif;margin:0;padding:8px;background:#f4f4f4;color:#111}
h1{font-size:1.2em;margin:4px 0}
#screen{width:100%;max-width:640px;image-rendering:pixelated;border:1px solid #888;display:block}
.wrap{display:flex;flex-wrap:wrap;gap:12px}
.box{background:#fff;border:1px solid #ccc;padding:6px;max-width:640px;overflow-x:auto}
table{border-collapse:collapse;font-size:.85em}
td,th{border:1px solid #ccc;padding:2px 4px;text-align:right}
th{background:#eee}
#state{font-weight:bold}
#bars{display:flex;align-items:flex-end;gap:2px;height:120px}
#bars div{flex:1;background:#2a6;min-width:6px}
#bars div.unknown{background:#ccc}
</style>
</head>
<body>
<h1>Pelkorv7 station: <span id="state">?</span></h1>
<div class="wrap">
<div class="box"><img id="screen" src="screen.png" alt="station screen" width="640" height="480"></div>
<div class="box">
<table id="figures"><tbody>
<tr><th>Station</th><td id="station"></td></tr>
<tr><th>Station time (UTC)</th><td id="station_time"></td></tr>
<tr><th>Uptime</th><td id="uptime"></td></tr>
<tr><th>Reference level</th><td id="reference_level"></td></tr>
<tr><th>High threshold: margin, level</th><td id="high_threshold"></td></tr>
<tr><th>Low threshold: margin, level</th><td id="low_threshold"></td></tr>
<tr><th>Sampling window (reads)</th><td id="sampling_window_reads"></td></tr>
<tr><th>Scan time (s)</th><td id="scan_time_seconds"></td></tr>
<tr><th>Echoes this hour</th><td id="hour_count"></td></tr>
<tr><th>Last file write</th><td id="last_file_write_time"></td></tr>
</tbody></table>
</div>
</div>
<div class="box"><h2>Hourly counts</h2><table id="hourly"></table></div>
<div class="box"><h2>Today, echoes per hour</h2><div id="bars"></div></div>
<div class="box"><h2>Last echoes</h2><table id="events"></table></div>
<div class="box"><h2>Ten-minute counts</h2><table id="tenminute"></table></div>
<script>
"use strict";
function cell(row, tag, text) {
  var c = document.createElement(tag); c.textContent = text; row.appendChild(c);
}
function two(n) { return String(n).padStart(2, "0"); }
function clear(t) { while (t.firstChild) t.removeChild(t.firstChild); }
function countText(v) { return v === null ? "?" : String(v); }
function fillHourly(counts) {
  var t = document.getElementById("hourly"); clear(t);
  // Four rows of six hours: narrow enough for a phone held upright.
  for (var quarter = 0; quarter < 4; quarter++) {
    var head = t.insertRow(), row = t.insertRow();
    for (var h = quarter * 6; h < quarter * 6 + 6; h++) {
      cell(head, "th", two(h) + "h"); cell(row, "td", countText(counts[h]));
    }
  }
}
function fillBars(counts) {
  var box = document.getElementById("bars"); clear(box);
  var most = Math.max.apply(null, counts.map(function (v) { return v === null ? 0 : v; }));
  counts.forEach(function (v, h) {
    var bar = document.createElement("div");
    bar.style.height = (v === null || most === 0 ? 2 : Math.max(2, 100 * v / most)) + "%";
    if (v === null) bar.className = "unknown";
    bar.title = two(h) + "h: " + countText(v);
    box.appendChild(bar);
  });
}
function fillEvents(rows) {
  var t = document.getElementById("events"); clear(t);
  var head = t.insertRow();
  ["Time (UT)", "Duration (s)", "Peak", "Side"].forEach(function (h) { cell(head, "th", h); });
  rows.slice().reverse().forEach(function (e) {
    var row = t.insertRow();
    cell(row, "td", e.time.replace("T", " ").replace("Z", ""));
    cell(row, "td", e.duration_s.toFixed(2));
    cell(row, "td", String(e.peak));
    cell(row, "td", e.direction);
  });
  if (rows.length === 0) cell(t.insertRow(), "td", "no echo recorded yet");
}
var eventsDue = 0;
function fillTenMinute(counts) {
  var t = document.getElementById("tenminute"); clear(t);
  var head = t.insertRow(); cell(head, "th", "");
  for (var k = 0; k < 6; k++) cell(head, "th", ":" + k + "0");
  for (var h = 0; h < 24; h++) {
    var row = t.insertRow(); cell(row, "th", two(h) + "h");
    for (var m = 0; m < 6; m++) cell(row, "td", countText(counts[h * 6 + m]));
  }
}
var FIGURES = ["station_time", "reference_level", "sampling_window_reads", "scan_time_seconds",
               "hour_count", "last_file_write_time"];
function known(v) { return v === null ? "none yet" : String(v); }
// "3 d 04:12:09" from seconds.
function uptimeText(seconds) {
  var t = Math.floor(seconds), days = Math.floor(t / 86400);
  return days + " d " + two(Math.floor(t % 86400 / 3600)) + ":" + two(Math.floor(t % 3600 / 60)) +
         ":" + two(t % 60);
}
function stationText(st) {
  return [st.observer_code, st.name, st.city].filter(function (v) { return v; }).join(", ");
}
function show(s) {
  document.getElementById("state").textContent = s.state;
  FIGURES.forEach(function (k) { document.getElementById(k).textContent = known(s[k]); });
  document.getElementById("station").textContent = stationText(s.station);
  document.getElementById("uptime").textContent = uptimeText(s.uptime_seconds);
  document.getElementById("high_threshold").textContent =
    s.high_threshold_margin_level + ", " + known(s.high_threshold_level);
  document.getElementById("low_threshold").textContent =
    s.low_threshold_margin_level + ", " + known(s.low_threshold_level);
  fillHourly(s.hourly_counts);
  fillBars(s.hourly_counts);
  fillTenMinute(s.ten_minute_counts);
}
var next = new Image();
next.onload = function () {
  var shown = document.getElementById("screen");
  shown.src = next.src;
  shown.dataset.shown = next.naturalWidth + "x" + next.naturalHeight;
};
function tick() {
  fetch("status.json", {cache: "no-store"}).then(function (r) { return r.json(); })
    .then(show).catch(function () {
      document.getElementById("state").textContent = "not reachable";
    });
  next.src = "screen.png?t=" + Date.now();
  // The last echoes change at a scan's end at most: a look every five seconds is plenty.
  if (eventsDue-- <= 0) {
    eventsDue = 4;
    fetch("events.json?limit=20", {cache: "no-store"}).then(function (r) {
      return r.ok ? r.json() : Promise.reject(r.status);
    }).then(fillEvents).catch(function () {});
  }
}
tick();
setInterval(tick, 1000);
</script>
</body>
</html>
)html";
}

}  // namespace pk7
