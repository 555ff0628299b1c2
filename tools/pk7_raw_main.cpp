// pk7-raw: an hour's raw recording and its scan index, listed, exported as CSV or plotted.
#include <iostream>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/raw_view.h"
#include "tools/readers.h"
#include "tools/rmob_upload.h"

namespace fs = std::filesystem;
using namespace pk7::tools;

namespace {

constexpr const char* PROGRAM = "pk7-raw";
constexpr const char* USAGE =
    "Usage: pk7-raw [--index FILE] [--scan-time S] [--scan N | --scans A-B] [--from S] [--to S]\n"
    "               [--csv FILE] [--png FILE] DDMMYYHH.RAW\n"
    "       pk7-raw --help | --version";

constexpr const char* ABOUT =
    "Shows an hour's raw recording DDMMYYHH.RAW (one level byte per trace point) with its scan\n"
    "index DDMMYYHH.NDX (one line per scan: the hour's echo count, the scan's offset in the raw\n"
    "file). Without --csv or --png it lists the scans: index line, start in seconds, offset,\n"
    "bytes, echo count and the echoes counted in the scan, lowest, mean and highest level.\n"
    "Seconds run from the start of the hour's first indexed scan: scan number times the scan\n"
    "time, a point being 1/255 of a scan; scans not recorded between two index lines are\n"
    "counted from the index's sample totals.\n"
    "\n";

// The names are the keys that run() and selectionOf() look up, without their dashes, so a rename
// has to be made in both places and in USAGE. An empty second field marks an option without a
// value.
constexpr ToolOption OPTIONS[] = {
    {"index", "FILE",
     "the scan index (default: the raw file's name with .NDX, beside it or in the station's "
     "ndx folder)"},
    {"scan-time", "S",
     "seconds per scan (default: the scan time of the station's settings file "
     "c:\\pelkorv7\\PK7.CFG of the tree the raw file lies in)"},
    {"scan", "N", "only the scan of index line N"},
    {"scans", "A-B", "only the scans of index lines A to B"},
    {"from", "S", "only from S seconds on"},
    {"to", "S", "only up to S seconds"},
    {"csv", "FILE",
     "write the levels of the selection as CSV (line, point, offset, seconds, level, hour "
     "count); \"-\" for standard output"},
    {"png", "FILE",
     "plot the levels of the selection against time, the echo counter's steps marked in red "
     "at the end of their scan"},
    {"help", "", "this text"},
    {"version", "", "the program's version"},
};

constexpr const char* EXIT_CODES =
    "Exit codes: 0 done, 1 bad input or a failed file operation, 2 usage.\n";

// Turns the options into limits on index lines and on seconds. The two kinds are independent and
// may be combined; a limit not given keeps the default of RawSelection. Contradictions end in a
// UsageError.
RawSelection selectionOf(const ParsedCommandLine& line) {
    RawSelection selection;
    if (line.value("scan") && line.value("scans"))
        throw UsageError("--scan and --scans exclude each other");
    if (auto scan = line.value("scan")) {
        // One scan is the range from N to N, so the code that uses the selection has a single case
        // to handle.
        selection.firstLine = selection.lastLine = integerOption("scan", *scan);
        if (selection.firstLine < 1) throw UsageError("--scan: index lines count from 1");
    }
    if (auto scans = line.value("scans")) {
        const std::size_t dash = scans->find('-');
        if (dash == std::string::npos) throw UsageError("--scans: \"" + *scans + "\" is not A-B");
        selection.firstLine = integerOption("scans", scans->substr(0, dash));
        selection.lastLine = integerOption("scans", scans->substr(dash + 1));
        if (selection.firstLine < 1 || selection.lastLine < selection.firstLine)
            throw UsageError("--scans: \"" + *scans + "\" is no range of index lines from 1");
    }
    if (auto from = line.value("from")) selection.fromSeconds = numberOption("from", *from);
    if (auto to = line.value("to")) selection.toSeconds = numberOption("to", *to);
    // Compared just when both ends are given, as one end alone leaves the other side open. Equal
    // times pass.
    if (selection.fromSeconds && selection.toSeconds &&
        *selection.toSeconds < *selection.fromSeconds)
        throw UsageError("--to is before --from");
    return selection;
}

int run(const ParsedCommandLine& line) {
    if (line.positional.size() != 1) throw UsageError("one raw file, please");
    const fs::path rawFile = line.positional.front();
    // Said before anything else is looked for beside it.
    if (std::error_code ec; !fs::is_regular_file(rawFile, ec))
        throw ToolError(rawFile.string(), 0,
                        fs::exists(rawFile, ec) ? "not a file" : "no such file");
    // Worked out before the recording is loaded, so a mistake in these options is reported without
    // reading the files.
    const RawSelection selection = selectionOf(line);

    // Seconds are reckoned from scan numbers by this factor, so it must be positive and there is
    // no built-in fallback. The option wins over the station's settings file.
    double scanTime = 0;
    if (auto given = line.value("scan-time")) {
        scanTime = numberOption("scan-time", *given);
        if (scanTime <= 0) throw UsageError("--scan-time: the seconds of a scan are more than 0");
    } else {
        const auto settings = settingsFileOf(rawFile);
        // A settings file not found and one that yields no scan time end alike, with no value, and
        // lead to the same request for --scan-time.
        const auto seconds = settings ? readSettingsScanTime(*settings) : std::nullopt;
        if (!seconds) throw UsageError("the scan time is not known: give it with --scan-time");
        scanTime = *seconds;
    }

    fs::path indexFile;
    // A file named by the user is taken as it is; the search beside the raw file happens just
    // without one. The recording cannot be loaded without an index, so finding none ends the run.
    if (auto given = line.value("index")) {
        indexFile = *given;
    } else if (auto found = indexFileOf(rawFile)) {
        indexFile = *found;
    } else {
        throw ToolError(rawFile.string(), 0, "no index file beside it: give it with --index");
    }
    const RawRecording recording = loadRecording(rawFile, indexFile);

    // --csv and --png may be given together; both are then made from the same recording and
    // selection.
    const bool exporting = line.value("csv") || line.value("png");
    if (!exporting) {
        std::cout << scanListing(recording, scanTime);
        return EXIT_DONE;
    }
    // Tested before any output, so an empty selection leaves no CSV or picture behind.
    if (selectedScans(recording, selection, scanTime).empty())
        throw ToolError(indexFile.string(), 0, "no indexed scan in the selection");
    // The notes go to the error stream, which keeps them out of a CSV written to standard output.
    for (const std::string& note : recording.notes)
        std::cerr << PROGRAM << ": note: " << note << "\n";
    if (auto csv = line.value("csv")) {
        // The whole text is built before the target is touched, so a failure while building it
        // leaves an existing file as it was.
        const std::string text = levelsCsv(recording, selection, scanTime);
        if (*csv == "-") {
            std::cout << text;
        } else {
            writeFileAtomically(*csv, text);
        }
    }
    // Comes after the CSV: if writing that throws, no picture is made.
    if (auto png = line.value("png")) writePngFile(*png, levelPlot(recording, selection, scanTime));
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    // Skips argv[0], the program's own name, so the list holds the arguments alone.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return runTool({PROGRAM, USAGE, ABOUT, OPTIONS, EXIT_CODES}, args, run);
}
