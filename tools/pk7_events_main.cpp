// pk7-events: the station's event record listed, exported, summed up per day and plotted.
#include <iostream>
#include <string>
#include <vector>

#include "files/event_record.h"
#include "platform/host_options.h"
#include "tools/command_line.h"
#include "tools/pk7_events_report.h"
#include "tools/readers.h"
#include "tools/rgb_image.h"
#include "tools/rmob_upload.h"

namespace fs = std::filesystem;
using namespace pk7;
using namespace pk7::tools;

namespace {

constexpr const char* PROGRAM = "pk7-events";
constexpr const char* USAGE =
    "Usage: pk7-events [--drive-c DIR | --db FILE] list [--from T] [--to T] [--min-duration S]\n"
    "       pk7-events [--drive-c DIR | --db FILE] export --format csv|json [--from T] [--to T]\n"
    "                  [--min-duration S] [--out FILE]\n"
    "       pk7-events [--drive-c DIR | --db FILE] stats [--from T] [--to T]\n"
    "       pk7-events [--drive-c DIR | --db FILE] plot --out FILE.png [--from T] [--to T]\n"
    "       pk7-events [--drive-c DIR | --db FILE] show ID --out FILE.png\n"
    "       pk7-events --help | --version";

constexpr const char* HELP =
    "Reads the station's event record, c:\\pelkorv7\\datas\\EVENTS\\EVENTS.DB of its drive C\n"
    "(one row per counted echo), on a read-only connection: the running station is never\n"
    "held up.\n"
    "\n"
    "  list            one line per event: id, the first point's time, the duration in seconds\n"
    "                  and points, the peak distance from the reference and its side (high:\n"
    "                  below the high threshold line, low: above the low one), the reference,\n"
    "                  the thresholds, and the day, hour and count of the hourly file\n"
    "  export          one row per event as CSV (a header line first) or as a JSON array\n"
    "  stats           per day of the hourly files: echoes, median duration, the share over\n"
    "                  1 s and the echoes of each hour\n"
    "  plot            a PNG of the echoes per hour over the chosen days and of the durations\n"
    "                  on a log scale\n"
    "  show ID         a PNG of one echo's levels from 2 s before to 2 s after it, with the\n"
    "                  reference and threshold lines\n"
    "\n"
    "Options:\n";

constexpr const char* EXIT_CODES =
    "Exit codes: 0 done, 1 bad input (no record, a damaged one, no such event) or a failed\n"
    "file operation, 2 usage.\n";

// One table serves all the commands. A new option must also be named in the allowOnly call of each
// command that takes it, or that command refuses it.
constexpr ToolOption OPTIONS[] = {
    {"drive-c", "DIR",
     "the station's drive C (default: the host configuration's, else "
     "$XDG_DATA_HOME/pelkorv7/drive_c)"},
    {"db", "FILE", "an event record file instead"},
    {"from", "T", "only events from T on (UT: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS])"},
    {"to", "T", "only events before T (a date alone: up to the end of that day)"},
    {"min-duration", "S", "only events of at least S seconds"},
    {"format", "csv|json", "the export's format"},
    {"out", "FILE",
     "where the export or the picture goes (export: \"-\" or none for standard output)"},
    {"help", "", "this text"},
    {"version", "", "the program's version"},
};

// Only works out the path; whether a record is there is left to openRecord. A file given with --db
// is used as it stands, without looking for a drive C.
fs::path recordFile(const ParsedCommandLine& line, const EnvironmentLookup& env) {
    if (line.value("db") && line.value("drive-c"))
        throw UsageError("--db and --drive-c exclude each other");
    if (auto db = line.value("db")) return *db;
    const fs::path driveC = driveCFolder(line, env);
    try {
        return eventRecordPath(DriveC(driveC));
    } catch (const IoFailure& failure) {
        // Turns the platform's failure into the tools' error type, with the drive's folder as the
        // place at fault.
        throw ToolError(driveC.string(), 0, ioErrorReport(failure));
    }
}

// Builds the filter from the options that were given; the others stay unset and limit nothing. The
// time range includes its start and excludes its end.
EventQuery queryOf(const ParsedCommandLine& line) {
    EventQuery query;
    if (auto from = line.value("from")) {
        query.fromMs = events::parseTime(*from);
        if (!query.fromMs) throw UsageError("--from: \"" + *from + "\" is not a UT date or time");
    }
    if (auto to = line.value("to")) {
        // The extra argument asks for the end of the day when T is a date alone, so that "--to"
        // with a date still takes in that day's events.
        query.toMs = events::parseTime(*to, true);
        if (!query.toMs) throw UsageError("--to: \"" + *to + "\" is not a UT date or time");
    }
    // Equal bounds are let through; they describe an empty range, not a reversed one.
    if (query.fromMs && query.toMs && *query.toMs < *query.fromMs)
        throw UsageError("--to is before --from");
    if (auto minimum = line.value("min-duration")) {
        query.minDurationSeconds = numberOption("min-duration", *minimum);
        if (*query.minDurationSeconds < 0) throw UsageError("--min-duration: at least 0 seconds");
    }
    return query;
}

// Options each command takes beyond --drive-c and --db.
void allowOnly(const ParsedCommandLine& line, const std::string& command,
               std::initializer_list<const char*> allowed) {
    // Looks at the options actually given and stops at the first one the command has no use for,
    // so that a filter is never silently ignored: "stats --min-duration 1" is refused.
    for (const auto& [name, value] : line.values) {
        if (name == "drive-c" || name == "db") continue;
        bool ok = false;
        for (const char* a : allowed) ok = ok || name == a;
        if (!ok) throw UsageError(command + " takes no --" + name);
    }
}

std::unique_ptr<EventReader> openRecord(const fs::path& file) {
    std::error_code ec;
    // Tested before opening so that a missing record gets a plain message of its own. The reader
    // returned is never null.
    if (!fs::exists(file, ec)) throw ToolError(file.string(), 0, "no event record");
    std::string error;
    auto reader = EventReader::open(file, error);
    if (!reader) throw ToolError(file.string(), 0, error);
    return reader;
}

std::vector<EchoEvent> queried(EventReader& reader, const EventQuery& query, const fs::path& file) {
    std::string error;
    auto found = reader.query(query, error);
    // No result means that the query failed; a query that matches nothing gives an empty list and
    // is not an error. `file` is needed only for the message.
    if (!found) throw ToolError(file.string(), 0, error);
    return *found;
}

std::string requiredOut(const ParsedCommandLine& line, const std::string& command) {
    auto out = line.value("out");
    // A picture has to go to a named file: unlike export, "-" for standard output is refused.
    if (!out || out->empty() || *out == "-") throw UsageError(command + " needs --out FILE.png");
    return *out;
}

// Each command checks its options before it opens the record, so a mistyped line is reported as a
// usage error even where no record exists. UsageError stands for a wrong command line, ToolError
// for trouble with the record.
int run(const ParsedCommandLine& line, const EnvironmentLookup& env) {
    if (line.positional.empty())
        throw UsageError("which command: list, export, stats, plot or show");
    const std::string command = line.positional.front();
    // The command itself is counted among the positional words, so "show 12" has two and the other
    // commands have one.
    const std::size_t operands = command == "show" ? 2 : 1;
    if (line.positional.size() != operands)
        throw UsageError(command == "show" ? "show takes one event id"
                                           : command + " takes no operand");

    if (command == "list") {
        allowOnly(line, command, {"from", "to", "min-duration"});
        const EventQuery query = queryOf(line);
        const fs::path file = recordFile(line, env);
        auto reader = openRecord(file);
        std::cout << events::listing(queried(*reader, query, file));
        return EXIT_DONE;
    }
    if (command == "export") {
        allowOnly(line, command, {"from", "to", "min-duration", "format", "out"});
        const auto format = line.value("format");
        // There is no default format: leaving the option out is an error, like an unknown format.
        if (!format || (*format != "csv" && *format != "json"))
            throw UsageError("export needs --format csv or --format json");
        const EventQuery query = queryOf(line);
        const fs::path file = recordFile(line, env);
        auto reader = openRecord(file);
        const std::vector<EchoEvent> found = queried(*reader, query, file);
        std::string text;
        if (*format == "csv") {
            // The header is written even if no event matches, so the result is still a CSV file
            // with named columns.
            text = eventCsvHeader();
            for (const EchoEvent& event : found) text += eventCsvRow(event);
        } else {
            text = eventsJson(found);
        }
        // The text is complete before anything is written, so a failed query leaves an existing
        // output file as it was.
        const auto out = line.value("out");
        if (!out || *out == "-") {
            std::cout << text;
        } else {
            writeFileAtomically(*out, text);
        }
        return EXIT_DONE;
    }
    if (command == "stats") {
        allowOnly(line, command, {"from", "to"});
        const EventQuery query = queryOf(line);
        const fs::path file = recordFile(line, env);
        auto reader = openRecord(file);
        events::StatsCollector collector;
        std::string error;
        // Summaries are handed to the collector one by one, so the full events are never all held
        // in memory as they are for list and export.
        if (!reader->forEachSummary(
                query, [&](const EventReader::Summary& e) { collector.add(e); }, error))
            throw ToolError(file.string(), 0, error);
        std::cout << events::statsText(collector.days());
        return EXIT_DONE;
    }
    if (command == "plot") {
        allowOnly(line, command, {"from", "to", "out"});
        const std::string out = requiredOut(line, command);
        const EventQuery query = queryOf(line);
        const fs::path file = recordFile(line, env);
        auto reader = openRecord(file);
        const std::vector<EchoEvent> found = queried(*reader, query, file);
        // The chosen days: those of --from and --to, else those of the events.
        std::string first = query.fromMs ? events::dayOf(*query.fromMs) : "";
        // The end of the range is excluded, so the last day is that of the millisecond before it:
        // "--to 2024-05-04T00:00" makes 2024-05-03 the last day.
        std::string last = query.toMs ? events::dayOf(*query.toMs - 1) : "";
        for (const EchoEvent& event : found) {
            // A bound given on the command line is left alone, and only a missing one is widened
            // to the events found. Days are compared as text, which follows the calendar as long
            // as they are written year first.
            if (!query.fromMs && (first.empty() || event.countDay < first)) first = event.countDay;
            if (!query.toMs && (last.empty() || event.countDay > last)) last = event.countDay;
        }
        // A bound can be empty only if its option is missing and no event was found. With both
        // --from and --to the days are known, so an empty range is still plotted.
        if (first.empty() || last.empty()) throw ToolError(file.string(), 0, "no event to plot");
        // Equal bounds at midnight lead here: with both at 2024-05-04T00:00, `first` is 2024-05-04
        // and `last` 2024-05-03. The plot then covers the one day `first`.
        if (last < first) last = first;
        writePngFile(out, events::plotPicture(found, first, last));
        return EXIT_DONE;
    }
    if (command == "show") {
        allowOnly(line, command, {"out"});
        const std::string out = requiredOut(line, command);
        // Present for certain, because the operand count was checked above.
        const std::string idText = line.positional[1];
        // Digits only, which rules out signs and blanks. Eighteen of them make at most
        // 999999999999999999, which fits in a long long, so std::stoll below cannot overflow.
        if (idText.empty() || idText.find_first_not_of("0123456789") != std::string::npos ||
            idText.size() > 18)
            throw UsageError("show: \"" + idText + "\" is not an event id");
        const fs::path file = recordFile(line, env);
        auto reader = openRecord(file);
        std::string error;
        const auto event = reader->byId(std::stoll(idText), error);
        // An empty result has two causes: with an error text the read failed, without one the
        // record has no event of that number.
        if (!event) throw ToolError(file.string(), 0, error.empty() ? "no event " + idText : error);
        writePngFile(out, events::snapshotPicture(*event));
        return EXIT_DONE;
    }
    // Reached by a single unknown word; one with further operands has already been refused by the
    // count above.
    throw UsageError("unknown command '" + command + "'");
}

}  // namespace

// Leaves parsing and the handling of errors to runTool and supplies only the texts, the option
// table and the work. `env` is captured by reference, which holds because it lives until runTool
// has returned.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const EnvironmentLookup env = processEnvironment();
    return runTool({PROGRAM, USAGE, HELP, OPTIONS, EXIT_CODES}, args,
                   [&](const ParsedCommandLine& line) { return run(line, env); });
}
