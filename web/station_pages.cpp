/*
 * Writes the station's web pages and the README's two tables from the field list, so that they
 * name the same fields in the same order. A request reaches a handler registered by
 * offerStationPages, which takes the published status and passes it to statusJson or metricsText;
 * these walk the fields, call their value functions and format what comes back. The HTML page
 * holds no figures: its script fetches status.json every second and fills the cells by id. It
 * depends on the field list alone, so it is put together once and kept.
 */
#include "web/station_pages.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_options.h"
#include "platform/json_text.h"
#include "web/station_fields.h"

namespace pk7 {

namespace {

// The format must take exactly one double. snprintf cuts a result longer than 39 characters
// instead of writing past the buffer; the "%.15g" and "%.6g" forms stay well below that.
std::string formatted(const char* format, double value) {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Full precision for figures such as a Unix time.
std::string preciseNumber(double value) {
    // Six digits would turn 1073311387 into 1.07331e+09; fifteen keep the whole seconds and some
    // of the fraction.
    return formatted("%.15g", value);
}

// "2027-01-03T00:52:32Z" (quoted); null for a time the calendar cannot hold.
std::string isoTime(std::int64_t unixSeconds) {
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    // The word goes into the JSON without quotes, so a reader gets a real null and not a text.
    // gmtime_r fills the caller's own structure, so concurrent requests do not share a buffer.
    if (gmtime_r(&seconds, &utc) == nullptr) return "null";
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 104 and 0 are written as 2004-01. The quotes are
    // part of the result because the caller appends it as it is.
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Declared ahead because appendValue and appendObject call each other: an object's members are
// written by the same code as the top level. The nesting ends where the members hold no further
// object.
void appendObject(std::string& out, std::span<const StationField> fields, const StationStatus& s);

// Writes one value as JSON. The variant's alternative picks the branch, and the field's type then
// separates values of the same alternative: degrees from other doubles, times from other integers.
void appendValue(std::string& out, const StationField& field, const StationStatus& s) {
    const FieldValue value = field.value(s);
    // Must come before the test for a missing value: the "station" entry returns std::monostate
    // and would otherwise be written as null instead of its members.
    if (field.type == FieldType::Object) {
        appendObject(out, {field.members, field.memberCount}, s);
    } else if (std::holds_alternative<std::monostate>(value)) {
        out += "null";
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        appendJsonString(out, *text);
    } else if (const auto* counts = std::get_if<std::span<const std::int64_t>>(&value)) {
        out += '[';
        for (std::size_t i = 0; i < counts->size(); ++i) {
            if (i) out += ',';
            // Only counts below 0 mean not known; 0 is a real count. Slots 4, 0, -1 give
            // [4,0,null], and the positions stay those of the day's slots.
            out += (*counts)[i] < 0 ? std::string("null") : std::to_string((*counts)[i]);
        }
        out += ']';
    } else if (const auto* number = std::get_if<double>(&value)) {
        // Degrees keep a fixed five decimals, 45.76 becoming 45.76000, while other figures drop
        // trailing zeros, as in 187.5.
        out += formatted(field.type == FieldType::Degrees ? "%.5f" : "%.6g", *number);
    } else {
        const std::int64_t whole = std::get<std::int64_t>(value);
        // A time and a plain count are both 64-bit integers here, so only the field's type tells
        // 1073311387 seconds from a count of that size.
        out += field.type == FieldType::Time ? isoTime(whole) : std::to_string(whole);
    }
}

void appendObject(std::string& out, std::span<const StationField> fields, const StationStatus& s) {
    out += '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The comma goes before every entry but the first, which also leaves an empty list as {}
        // with nothing to trim.
        if (i) out += ',';
        appendJsonString(out, fields[i].name);
        out += ':';
        appendValue(out, fields[i], s);
    }
    out += '}';
}

// A field's metric sample: none while the value is not known.
std::optional<std::string> sampleOf(const StationField& field, const StationStatus& s) {
    // Looks at the value alone, not at the field's type, so a Time field gives its raw Unix
    // seconds. Text, counts and objects have no single number and yield none, as an unknown value
    // does; a metric belongs only on a numeric field.
    const FieldValue value = field.value(s);
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    if (const auto* number = std::get_if<double>(&value)) return preciseNumber(*number);
    return std::nullopt;
}

// The HELP and TYPE lines must stand before the samples of their metric. The help is put on its
// line as it is, so it must not contain a line break.
void appendHead(std::string& out, const MetricOf& metric) {
    out += "# HELP " + std::string(metric.name) + " " + std::string(metric.help) + "\n";
    out += "# TYPE " + std::string(metric.name) + " " + std::string(metric.type) + "\n";
}

void appendMetric(std::string& out, const MetricOf& metric, const std::string& sample) {
    appendHead(out, metric);
    out += std::string(metric.name) + " " + sample + "\n";
}

// Tests whether a value is present, not whether it is zero: an optional holding 0 gives the sample
// "0", an empty one gives none.
std::optional<std::string> optionalWhole(const auto& value) {
    return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
}

// The metrics of the process and of the tools, after the fields'.
struct ProcessMetric {
    MetricOf metric;
    std::optional<std::string> (*sample)(const ProcessFigures&);  // none: the series is left out
};

// Read outside the station's status, from ProcessFigures, and so not among the fields. The inner
// braces fill MetricOf by position: name, type, help, then the optional note.
constexpr ProcessMetric PROCESS_METRICS[] = {
    {{"pk7_last_upload_timestamp_seconds", "gauge",
      "Unix time of the last RMOB upload that went through.",
      "The stamp `~/.local/state/pelkorv7/last-upload` that `pk7-rmob --upload` writes."},
     [](const ProcessFigures& p) { return optionalWhole(p.lastUpload); }},
    {{"process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds."},
     [](const ProcessFigures& p) -> std::optional<std::string> {
         // The return type is spelled out because a lambda returning a plain std::string would not
         // convert to the function pointer in ProcessMetric.
         return preciseNumber(p.cpuSeconds);
     }},
    {{"process_start_time_seconds", "gauge",
      "Start time of the process since unix epoch in seconds."},
     [](const ProcessFigures& p) -> std::optional<std::string> {
         if (!p.startTimeSeconds) return std::nullopt;
         return preciseNumber(*p.startTimeSeconds);
     }},
    {{"process_resident_memory_bytes", "gauge", "Resident memory size in bytes."},
     [](const ProcessFigures& p) { return optionalWhole(p.residentBytes); }},
    {{"process_open_fds", "gauge", "Number of open file descriptors."},
     [](const ProcessFigures& p) { return optionalWhole(p.openFds); }},
};

// The two metrics with labels, last.
constexpr MetricOf BUILD_INFO = {"pk7_build_info", "gauge", "The program's version: always 1."};
// Written apart from the tables since it needs several labelled samples under one head, which
// appendMetric does not do.
constexpr MetricOf SIGNAL_STATE = {
    "pk7_signal_state", "gauge", "Station state: 1 for the state in force.",
    "One series a state, 0 for the others (`signal_lost`, `interface_error`: no spaces in "
    "labels)."};

// A label value of the metrics: no spaces ("signal lost" is signal_lost).
std::string labelValue(std::string_view name) {
    // Works on a copy, so the name in /status.json keeps its space while the label does not.
    std::string value(name);
    for (char& c : value)
        if (c == ' ') c = '_';
    return value;
}

// The page up to its table of figures, whose rows come from the field list.
constexpr std::string_view PAGE_HEAD = R"html(<!DOCTYPE html>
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
)html";

// From the table to the script's list of the figures shown as they are.
constexpr std::string_view PAGE_BETWEEN_TABLE_AND_FIGURES = R"html(</tbody></table>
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
)html";

// From that list to the lines of show() that shape a figure.
constexpr std::string_view PAGE_BEFORE_SHOWN_FIGURES =
    R"html(function known(v) { return v === null ? "none yet" : String(v); }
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
)html";

// The rest of show() and the page.
constexpr std::string_view PAGE_TAIL = R"html(  fillHourly(s.hourly_counts);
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

// The lines of the page's script are kept within this width.
constexpr std::size_t SCRIPT_WIDTH = 100;

// The id of the field's table cell. The table row and the script line that fills it both come
// through here, so the two agree.
std::string cellOf(const StationField& field) {
    return std::string(field.row.cell.empty() ? field.name : field.row.cell);
}

// Builds the page in one walk of the field list, collecting three texts: the table rows, the names
// shown unchanged and the script lines for shaped figures. Fields without a row label are left out
// of all three.
std::string pageText() {
    std::string rows, shaped;
    std::vector<std::string> figures;  // the names shown as they are, quoted
    std::string line = "var FIGURES = [";
    constexpr std::string_view CONTINUED = "               ";  // under the list's first name
    for (const StationField& field : stationFields()) {
        if (field.row.label.empty()) continue;
        rows += "<tr><th>" + std::string(field.row.label) + "</th><td id=\"" + cellOf(field) +
                "\"></td></tr>\n";
        // show() finds these cells by the field's name, which is their id only while no cell name
        // is given. An entry that sets a cell therefore needs a script as well.
        if (field.row.script.empty()) {
            figures.push_back("\"" + std::string(field.name) + "\"");
            continue;
        }
        const std::string target =
            "  document.getElementById(\"" + cellOf(field) + "\").textContent =";
        const std::string value = std::string(field.row.script) + ";\n";
        // The 1 added is the space between the parts and the 1 taken off is the line break in
        // value. The station line comes to 74 characters and stays whole; the high threshold line
        // would need 127, so its expression moves to the next line.
        shaped += target.size() + 1 + value.size() - 1 <= SCRIPT_WIDTH ? target + " " + value
                                                                       : target + "\n    " + value;
    }
    // The names, as many on a line as the width holds.
    std::string list;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const bool last = i + 1 == figures.size();
        // The closing bracket belongs to the last name, so its two characters count towards the
        // width.
        const std::string piece = figures[i] + (last ? "];" : ",");
        // The second test keeps the first name on the opening line however long it is: "var
        // FIGURES = [" has 15 characters, the same as the indent, so without a name on it the line
        // is not broken off.
        if (line.size() + 1 + piece.size() > SCRIPT_WIDTH && line.size() > CONTINUED.size() + 1) {
            list += line + "\n";
            line = std::string(CONTINUED) + piece;
        } else {
            line += (line.back() == '[' ? "" : " ") + piece;
        }
    }
    // With no names the loop has not run and nothing has closed the bracket; the script would not
    // parse.
    if (figures.empty()) line += "];";
    list += line + "\n";
    // The order is fixed by the HTML and the script: the head ends inside the open table body, and
    // the text before the shaped lines ends inside show(), whose remainder opens the tail.
    return std::string(PAGE_HEAD) + rows + std::string(PAGE_BETWEEN_TABLE_AND_FIGURES) + list +
           std::string(PAGE_BEFORE_SHOWN_FIGURES) + shaped + std::string(PAGE_TAIL);
}

}  // namespace

std::string statusJson(const StationStatus& s) {
    std::string out;
    appendObject(out, stationFields(), s);
    return out + "\n";
}

// Writes the fields' metrics first, then those of the process, then the two with labels.
// metricTableMarkdown keeps the same order, so a metric added outside the tables must be added in
// both.
std::string metricsText(const StationStatus& s, const ProcessFigures& process) {
    std::string out;
    for (const StationField& field : stationFields()) {
        if (field.metric.name.empty()) continue;
        // Without a sample the head is left out too. During a calibration the reference level is
        // thus absent, rather than a 0 that would read as a measured level.
        if (const auto sample = sampleOf(field, s)) appendMetric(out, field.metric, *sample);
    }
    for (const ProcessMetric& m : PROCESS_METRICS)
        if (const auto sample = m.sample(process)) appendMetric(out, m.metric, *sample);
    appendHead(out, BUILD_INFO);
    // The version is in the label and the sample is a constant 1, since a metric's value must be a
    // number.
    out += "pk7_build_info{version=\"" + std::string(packageVersion()) + "\"} 1\n";
    // One series per state, 1 for the state in force, as dashboards expect of an enumeration.
    appendHead(out, SIGNAL_STATE);
    // The states come from STATION_STATES, so a state missing there would have no series, and
    // while it was in force every series would read 0.
    for (StationState state : STATION_STATES) {
        out += "pk7_signal_state{state=\"" + labelValue(stationStateName(state)) + "\"} " +
               (state == s.state ? "1" : "0") + "\n";
    }
    return out;
}

std::string_view indexHtml() {
    // Built at the first call and kept for the run, which makes the returned view safe to hold.
    // The language guarantees a single initialisation even when several threads ask at once.
    static const std::string page = pageText();
    return page;
}

// One Markdown row for each top-level field; an object's members are listed inside its own row.
// Texts go in as they are, so a vertical bar in a help would split the cell.
std::string fieldTableMarkdown() {
    std::string out = "| field | unit | what |\n|---|---|---|\n";
    for (const StationField& field : stationFields()) {
        std::string what(field.help);
        for (std::size_t i = 0; i < field.memberCount; ++i) {
            const StationField& member = field.members[i];
            // The members follow the object's help as one sentence: the first after a space, the
            // others after a comma. A member without help, such as city, gives its name alone.
            what += std::string(i ? "," : "") + " `" + std::string(member.name) + "`";
            if (!member.help.empty()) what += " (" + std::string(member.help) + ")";
        }
        // The unit brings its own trailing space, so an empty one leaves "| |" and not two spaces
        // between the bars.
        const std::string unit = field.unit.empty() ? "" : std::string(field.unit) + " ";
        out += "| `" + std::string(field.name) + "` | " + unit + "| " + what + " |\n";
    }
    return out;
}

std::string metricTableMarkdown() {
    std::string out = "| metric | type | what |\n|---|---|---|\n";
    // The series is passed apart from the metric because the labelled ones show more than the bare
    // name.
    const auto row = [&out](std::string_view series, const MetricOf& metric) {
        out += "| `" + std::string(series) + "` | " + std::string(metric.type) + " | " +
               std::string(metric.help) + (metric.note.empty() ? "" : " ") +
               std::string(metric.note) + " |\n";
    };
    // Lists the metrics whether or not a value is known, unlike metricsText, since the table
    // describes what can appear.
    for (const StationField& field : stationFields())
        if (!field.metric.name.empty()) row(field.metric.name, field.metric);
    for (const ProcessMetric& m : PROCESS_METRICS) row(m.metric.name, m.metric);
    row("pk7_build_info{version=\"" + std::string(packageVersion()) + "\"}", BUILD_INFO);
    row("pk7_signal_state{state=\"...\"}", SIGNAL_STATE);
    return out;
}

// The status and metrics handlers keep a reference to the board, which must therefore live as long
// as they can be called.
void offerStationPages(StationBoard& board) {
    board.providePage("/", [](const PageArguments&) {
        return ExtraPage{200, "text/html; charset=utf-8", std::string(indexHtml())};
    });
    // The status is fetched anew for each request and once per reply, so the fields of one reply
    // come from the same result.
    board.providePage("/status.json", [&board](const PageArguments&) {
        return ExtraPage{200, "application/json", statusJson(publishedStatus(board))};
    });
    board.providePage("/metrics", [&board](const PageArguments&) {
        // The content type names the Prometheus text format that a scraper expects. The process
        // figures are read at the request itself, while the station's are those last published.
        return ExtraPage{200, "text/plain; version=0.0.4; charset=utf-8",
                         metricsText(publishedStatus(board), readProcessFigures())};
    });
}

}  // namespace pk7
