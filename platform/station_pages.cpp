#include "platform/station_pages.h"

#include <algorithm>
#include <cstdio>

namespace pk7 {

namespace {

// Texts from the PC (clock, state names) are plain ASCII; anything else is escaped anyway.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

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
    return std::clamp(value, 0, 255);
}

struct Field {
    std::string_view name;
    std::string value;  // JSON text
};

std::string optionalTime(std::string_view text) {
    if (text.empty()) return "null";
    std::string out;
    appendJsonString(out, text);
    return out;
}

}  // namespace

std::string statusJson(const StationStatus& s) {
    std::string state;
    appendJsonString(state, stationStateName(s.state));
    const Field fields[] = {
        {"state", state},
        {"station_time", optionalTime(s.stationTime)},
        {"uptime_seconds", number(s.uptimeSeconds)},
        {"reference_level", std::to_string(s.referenceLevel)},
        {"high_threshold_margin_level", std::to_string(s.highThresholdMargin)},
        {"low_threshold_margin_level", std::to_string(s.lowThresholdMargin)},
        {"high_threshold_level", std::to_string(levelOf(s.referenceLevel - s.highThresholdMargin))},
        {"low_threshold_level", std::to_string(levelOf(s.referenceLevel + s.lowThresholdMargin))},
        {"current_level", std::to_string(s.currentLevel)},
        {"sampling_window_reads", number(s.samplingWindowReads)},
        {"scan_time_seconds", std::to_string(s.scanTimeSeconds)},
        {"dead_time_points", std::to_string(s.deadTimePoints)},
        {"save_interval_minutes", std::to_string(s.saveIntervalMinutes)},
        {"hour_count", std::to_string(s.hourCount)},
        {"ten_minute_count", std::to_string(s.tenMinuteCount)},
        {"echoes_counted_total", std::to_string(s.echoesCounted)},
        {"windows_sampled_total", std::to_string(s.windowsSampled)},
        {"last_file_write_time", optionalTime(s.lastFileWrite)},
        {"no_signal_seconds", std::to_string(s.noSignalSeconds)},
    };
    std::string out = "{";
    for (const Field& field : fields) {
        appendJsonString(out, field.name);
        out += ':';
        out += field.value;
        out += ',';
    }
    out += "\"hourly_counts\":";
    appendCounts(out, s.hourlyCounts);
    out += ",\"ten_minute_counts\":";
    appendCounts(out, s.tenMinuteCounts);
    out += "}\n";
    return out;
}

std::string metricsText(const StationStatus& s, double cpuSeconds) {
    struct Metric {
        std::string_view name;
        std::string_view type;
        std::string_view help;
        std::string value;
    };
    const Metric metrics[] = {
        {"pk7_echoes_counted_total", "counter", "Meteor echoes counted since the program started.",
         std::to_string(s.echoesCounted)},
        {"pk7_hour_echoes", "gauge", "Echoes counted in the current hour.",
         std::to_string(s.hourCount)},
        {"pk7_current_level", "gauge", "Signal level of the last sampling window (CTS edges).",
         std::to_string(s.currentLevel)},
        {"pk7_reference_level", "gauge", "Mean signal level of the last scan (CTS edges).",
         std::to_string(s.referenceLevel)},
        {"pk7_windows_sampled_total", "counter",
         "Acquisition sampling windows since the program started.",
         std::to_string(s.windowsSampled)},
        {"pk7_uptime_seconds", "gauge", "Seconds since the program started (PC clock).",
         number(s.uptimeSeconds)},
        {"pk7_process_cpu_seconds_total", "counter", "Processor time used by the process.",
         number(cpuSeconds)},
    };
    std::string out;
    for (const Metric& m : metrics) {
        out += "# HELP " + std::string(m.name) + " " + std::string(m.help) + "\n";
        out += "# TYPE " + std::string(m.name) + " " + std::string(m.type) + "\n";
        out += std::string(m.name) + " " + m.value + "\n";
    }
    // One series per state, 1 for the state in force, as dashboards expect of an enumeration.
    out += "# HELP pk7_signal_state Station state: 1 for the state in force.\n";
    out += "# TYPE pk7_signal_state gauge\n";
    for (StationState state :
         {StationState::Starting, StationState::Calibrating, StationState::Acquiring,
          StationState::SignalLost, StationState::InterfaceError, StationState::Stopped}) {
        out += "pk7_signal_state{state=\"" + std::string(stationStateName(state)) + "\"} " +
               (state == s.state ? "1" : "0") + "\n";
    }
    return out;
}

std::string_view indexHtml() {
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
</style>
</head>
<body>
<h1>Pelkorv7 station: <span id="state">?</span></h1>
<div class="wrap">
<div class="box"><img id="screen" src="screen.png" alt="station screen" width="640" height="480"></div>
<div class="box">
<table id="figures"><tbody>
<tr><th>Station time</th><td id="station_time"></td></tr>
<tr><th>Uptime (s)</th><td id="uptime_seconds"></td></tr>
<tr><th>Reference level</th><td id="reference_level"></td></tr>
<tr><th>High threshold (level)</th><td id="high_threshold_level"></td></tr>
<tr><th>Low threshold (level)</th><td id="low_threshold_level"></td></tr>
<tr><th>Sampling window (reads)</th><td id="sampling_window_reads"></td></tr>
<tr><th>Scan time (s)</th><td id="scan_time_seconds"></td></tr>
<tr><th>Echoes this hour</th><td id="hour_count"></td></tr>
<tr><th>Last file write</th><td id="last_file_write_time"></td></tr>
</tbody></table>
</div>
</div>
<div class="box"><h2>Hourly counts</h2><table id="hourly"></table></div>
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
function fillTenMinute(counts) {
  var t = document.getElementById("tenminute"); clear(t);
  var head = t.insertRow(); cell(head, "th", "");
  for (var k = 0; k < 6; k++) cell(head, "th", ":" + k + "0");
  for (var h = 0; h < 24; h++) {
    var row = t.insertRow(); cell(row, "th", two(h) + "h");
    for (var m = 0; m < 6; m++) cell(row, "td", countText(counts[h * 6 + m]));
  }
}
var FIGURES = ["station_time", "uptime_seconds", "reference_level", "high_threshold_level",
               "low_threshold_level", "sampling_window_reads", "scan_time_seconds",
               "hour_count", "last_file_write_time"];
function show(s) {
  document.getElementById("state").textContent = s.state;
  FIGURES.forEach(function (k) {
    var v = s[k]; document.getElementById(k).textContent = v === null ? "none yet" : String(v);
  });
  fillHourly(s.hourly_counts);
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
}
tick();
setInterval(tick, 1000);
</script>
</body>
</html>
)html";
}

}  // namespace pk7
