/*
 * Turns an hour's raw level file and its index into scans with a position, a time and an echo
 * step, and renders them as a table, CSV rows or a plot. loadRecording checks the offsets once,
 * and the other functions index into the levels without testing again, so they depend on a
 * recording it has built. Times come from pointSeconds throughout, which keeps the three outputs
 * in step. A selection is applied in two stages: selectedScans picks whole scans, then the CSV and
 * the plot drop single points outside the wanted seconds.
 */
#include "tools/raw_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pk7::tools {

namespace fs = std::filesystem;

namespace {

// Drops the folder and the last extension, so the result is a bare name to look up in a folder.
std::string withExtension(const fs::path& file, std::string_view extension) {
    return file.stem().string() + std::string(extension);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Text wider than the column is returned whole, so a large number shifts its row but loses no
// digits.
std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string bytesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Where a stretch of index lines continuing one another lies in the raw file.
struct Stretch {
    std::size_t first = 0;  // index of its first line
    std::size_t end = 0;    // one past its last line
};

}  // namespace

// A bare file name has no parent path, so "." stands in for its folder. For datas/raw/X.RAW the
// search tries datas/raw/X.NDX and then datas/ndx/X.NDX; the ndx folder itself is also matched
// ignoring case. Empty when neither is found.
std::optional<fs::path> indexFileOf(const fs::path& rawFile) {
    const std::string name = withExtension(rawFile, ".NDX");
    const fs::path folder = rawFile.has_parent_path() ? rawFile.parent_path() : fs::path(".");
    if (auto beside = findCaseBlind(folder, name)) return beside;
    if (auto station = findCaseBlind((folder / "..").lexically_normal(), "ndx"))
        return findCaseBlind(*station, name);
    return std::nullopt;
}

std::optional<fs::path> settingsFileOf(const fs::path& rawFile) {
    const fs::path folder = rawFile.has_parent_path() ? rawFile.parent_path() : fs::path(".");
    // Two folders up from the raw file: from pelkorv7/datas/raw this is pelkorv7.
    return findCaseBlind(folder / ".." / "..", "PK7.CFG");
}

// Works in passes: check the offsets, group the index lines into stretches, give each scan its
// bytes, then number the scans and derive the echo steps. Misfits that still allow reading become
// notes; the others throw. An index without lines gives a recording with no scans.
RawRecording loadRecording(const fs::path& rawFile, const fs::path& indexFile) {
    RawRecording recording;
    recording.rawName = rawFile.string();
    recording.indexName = indexFile.string();
    const std::string bytes = readWholeFile(rawFile);
    recording.levels.assign(bytes.begin(), bytes.end());
    const std::vector<IndexLine> lines = readIndexFile(indexFile);
    const std::uint64_t size = recording.levels.size();

    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Offsets must rise strictly; a repeated one is refused as well. The unsigned subtractions
        // further down rely on this.
        if (i > 0 && lines[i].scanStart <= lines[i - 1].scanStart) {
            throw ToolError(recording.indexName, static_cast<int>(i + 1),
                            "the scan offset " + std::to_string(lines[i].scanStart) +
                                " does not follow " + std::to_string(lines[i - 1].scanStart) +
                                " of the line before");
        }
        // Only the first byte of a scan has to exist, so a file that ends inside its last scan is
        // accepted. Together with the rising offsets this gives every scan at least one byte,
        // which scanListing needs for its mean.
        if (lines[i].scanStart >= size) {
            throw ToolError(recording.rawName, 0,
                            "cut short: it holds " + bytesText(size) + ", line " +
                                std::to_string(i + 1) + " of " + recording.indexName +
                                " gives a scan from byte " + std::to_string(lines[i].scanStart));
        }
    }

    // A scan normally starts 255 bytes after the one before; where it does not, the recording
    // was reopened and its samples lie at the offset the index gives.
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0 || lines[i].scanStart != lines[i - 1].scanStart + SCAN_POINTS)
            stretches.push_back({i, i});
        stretches.back().end = i + 1;
    }
    if (!lines.empty() && lines.front().scanStart > 0) {
        recording.notes.push_back("bytes 0 to " + std::to_string(lines.front().scanStart - 1) +
                                  " belong to no index line (a recording of this hour that "
                                  "stopped within its first scan)");
    }

    recording.scans.resize(lines.size());
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        const Stretch& stretch = stretches[s];
        const std::uint64_t start = lines[stretch.first].scanStart;
        // A stretch owns the bytes up to the start of the next one, and the last stretch owns all
        // up to the end of the file.
        const std::uint64_t stop =
            s + 1 < stretches.size() ? lines[stretches[s + 1].first].scanStart : size;
        const std::uint64_t held = stop - start;
        // The bytes the index lines claim, at a full scan each. With the offsets 0, 255, 510 and
        // 700, the first stretch claims 765 and holds 700.
        const std::uint64_t counted = SCAN_POINTS * (stretch.end - stretch.first);
        // The checks above leave less than a scan's difference between the two.
        const int firstLine = static_cast<int>(stretch.first + 1);
        const int lastLine = static_cast<int>(stretch.end);
        const std::string which = firstLine == lastLine ? "line " + std::to_string(firstLine)
                                                        : "lines " + std::to_string(firstLine) +
                                                              " to " + std::to_string(lastLine);
        const bool last = s + 1 == stretches.size();
        // A lone scan followed by another stretch is a scan recorded from within it, and the
        // index describes it as it is.
        const bool recordedFromWithin = stretch.end - stretch.first == 1 && !last;
        // In that example the note reports 65 bytes more than the file holds. Only for the last
        // stretch can a shortened file be the cause as well, hence the added words.
        if (held < counted && !recordedFromWithin) {
            recording.notes.push_back(
                which + " count " + bytesText(counted - held) +
                " more than the raw file holds for them: the recording began within the "
                "first of these scans, so the offsets after it run up to that far ahead of "
                "their levels" +
                std::string(last ? ", or the raw file was cut short" : ""));
        } else if (held > counted) {
            // With offsets 0, 255 and then 600, two lines claim 510 bytes of the 600 held, so
            // bytes 510 to 599 are reported. No scan covers them, and they appear in neither the
            // CSV nor the plot.
            recording.notes.push_back("bytes " + std::to_string(start + counted) + " to " +
                                      std::to_string(stop - 1) + " after " + which +
                                      " belong to no index line (a scan cut short when the "
                                      "recording was switched off or the program stopped)");
        }
        for (std::size_t i = stretch.first; i < stretch.end; ++i) {
            RawScan& scan = recording.scans[i];
            scan.line = static_cast<int>(i + 1);
            scan.hourCount = lines[i].hourCount;
            scan.offset = lines[i].scanStart;
            // Only the last scan of a stretch can come out shorter than 255: with a stop at 700,
            // the scan from 510 gets 190 bytes. Without the limit it would run into the next
            // stretch or past the end of the levels.
            scan.byteCount =
                static_cast<int>(std::min<std::uint64_t>(SCAN_POINTS, stop - scan.offset));
        }
        // A single scan holding fewer bytes than a scan was recorded from within it: its
        // bytes are its last points.
        RawScan& first = recording.scans[stretch.first];
        if (recordedFromWithin && first.byteCount < SCAN_POINTS)
            first.firstPoint = SCAN_POINTS - first.byteCount;
    }

    // Starts at the second line; the first scan keeps number 0, no echo step and no resumed mark,
    // and is the origin of all times.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        RawScan& scan = recording.scans[i];
        const RawScan& previous = recording.scans[i - 1];
        // A count lower than the one before means it was reset, and the step stays empty. An
        // unchanged count gives a step of 0, which is a different answer.
        if (scan.hourCount >= previous.hourCount)
            scan.echoStep = scan.hourCount - previous.hourCount;
        // Within a recording the index's two totals agree; a reopened recording's first line
        // carries the running total of every scan since the previous line, recorded or not.
        scan.resumed = lines[i].total != lines[i].scanStart;
        if (!scan.resumed) {
            scan.scanNumber = previous.scanNumber + 1;
            continue;
        }
        const std::uint64_t previousStart = lines[i - 1].scanStart;
        const std::uint64_t total = lines[i].total;
        // The first comparison keeps the unsigned subtraction from wrapping round. A gap counts as
        // known only when it is a whole number of scans: from a previous start of 255 to a total
        // of 1530 is 1275 bytes, so the scan number rises by 5. Otherwise it rises by 1, and times
        // from here on leave out the unknown pause.
        scan.gapKnown = total > previousStart && (total - previousStart) % SCAN_POINTS == 0;
        scan.scanNumber =
            previous.scanNumber +
            (scan.gapKnown ? static_cast<std::int64_t>((total - previousStart) / SCAN_POINTS) : 1);
    }
    return recording;
}

// The point is counted from the first one held, not from the scan's start. Scan number 2 with
// first point 155 and a scan time of 51 s puts point 0 at 102 + 31 = 133 s. The casts keep the
// division from dropping the fraction.
double pointSeconds(const RawScan& scan, int point, double scanTimeSeconds) {
    return (static_cast<double>(scan.scanNumber) +
            static_cast<double>(scan.firstPoint + point) / SCAN_POINTS) *
           scanTimeSeconds;
}

// Takes every scan that overlaps the wanted seconds, both limits included, in index order. A scan
// only partly inside is taken whole, so callers that work point by point must test each time
// again.
std::vector<std::size_t> selectedScans(const RawRecording& recording, const RawSelection& selection,
                                       double scanTimeSeconds) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < recording.scans.size(); ++i) {
        const RawScan& scan = recording.scans[i];
        if (scan.line < selection.firstLine) continue;
        if (selection.lastLine > 0 && scan.line > selection.lastLine) continue;
        const double begins = pointSeconds(scan, 0, scanTimeSeconds);
        const double ends = pointSeconds(scan, scan.byteCount - 1, scanTimeSeconds);
        if (selection.fromSeconds && ends < *selection.fromSeconds) continue;
        if (selection.toSeconds && begins > *selection.toSeconds) continue;
        chosen.push_back(i);
    }
    return chosen;
}

// Lists every scan, whatever selection is in use elsewhere, followed by the notes of
// loadRecording.
std::string scanListing(const RawRecording& recording, double scanTimeSeconds) {
    std::string text = recording.rawName + ": " + bytesText(recording.levels.size()) + ", " +
                       std::to_string(recording.scans.size()) + " scans indexed in " +
                       recording.indexName + ", scan time " + fixed(scanTimeSeconds, 0) + " s\n";
    text += "line  seconds     offset bytes echoes  step  min mean  max\n";
    for (const RawScan& scan : recording.scans) {
        // The extremes start at the opposite ends of the range, so the first level read replaces
        // both.
        int low = 255;
        int high = 0;
        double sum = 0;
        for (int p = 0; p < scan.byteCount; ++p) {
            const int level = recording.levels[scan.offset + static_cast<std::uint64_t>(p)];
            low = std::min(low, level);
            high = std::max(high, level);
            sum += level;
        }
        text += padLeft(std::to_string(scan.line), 4) + " " +
                padLeft(fixed(pointSeconds(scan, 0, scanTimeSeconds), 1), 8) + " " +
                padLeft(std::to_string(scan.offset), 10) + " " +
                padLeft(std::to_string(scan.byteCount), 5) + " " +
                padLeft(std::to_string(scan.hourCount), 6) + " " +
                padLeft(scan.echoStep ? std::to_string(*scan.echoStep) : "-", 5) + " " +
                padLeft(std::to_string(low), 4) + " " + padLeft(fixed(sum / scan.byteCount, 0), 4) +
                " " + padLeft(std::to_string(high), 4);
        if (scan.resumed) {
            text += scan.gapKnown ? "  recording resumed" : "  recording resumed, gap unknown";
        }
        text += "\n";
    }
    for (const std::string& note : recording.notes) text += "note: " + note + "\n";
    return text;
}

namespace {

// Both limits are included, and a missing one does not restrict.
bool inRange(double seconds, const RawSelection& selection) {
    return (!selection.fromSeconds || seconds >= *selection.fromSeconds) &&
           (!selection.toSeconds || seconds <= *selection.toSeconds);
}

}  // namespace

// The point column gives the place within the scan, so a scan recorded from within starts above 0,
// while offset is the byte's place in the raw file. An empty selection yields the header line
// alone.
std::string levelsCsv(const RawRecording& recording, const RawSelection& selection,
                      double scanTimeSeconds) {
    std::string text = "line,point,offset,seconds,level,hour_count\n";
    for (std::size_t i : selectedScans(recording, selection, scanTimeSeconds)) {
        const RawScan& scan = recording.scans[i];
        for (int p = 0; p < scan.byteCount; ++p) {
            const double seconds = pointSeconds(scan, p, scanTimeSeconds);
            if (!inRange(seconds, selection)) continue;
            const std::uint64_t offset = scan.offset + static_cast<std::uint64_t>(p);
            text += std::to_string(scan.line) + "," + std::to_string(scan.firstPoint + p) + "," +
                    std::to_string(offset) + "," + fixed(seconds, 3) + "," +
                    std::to_string(recording.levels[offset]) + "," +
                    std::to_string(scan.hourCount) + "\n";
        }
    }
    return text;
}

namespace {

constexpr int PLOT_WIDTH = 1000;
constexpr int PLOT_HEIGHT = 340;
constexpr int AREA_LEFT = 48;
constexpr int AREA_RIGHT = PLOT_WIDTH - 16;
constexpr int AREA_TOP = 40;
// Level 0 lies on this line and level 255 on AREA_TOP, so yOf needs no scaling. A change to either
// edge has to keep the 255 pixels between them.
constexpr int AREA_BOTTOM = AREA_TOP + 255;  // one pixel per level

constexpr Rgb PLOT_BACKGROUND = WHITE_RGB;
constexpr Rgb PLOT_GRID{216, 216, 216};
constexpr Rgb PLOT_TRACE{0, 0, 160};
constexpr Rgb PLOT_STEP{220, 0, 0};
constexpr Rgb PLOT_TEXT = BLACK_RGB;

// A tick step of 1, 2 or 5 times a power of ten giving at most ten ticks.
double tickStep(double span) {
    double step = 1e-3;
    while (span / step > 10) {
        if (span / (step * 2) <= 10) return step * 2;
        if (span / (step * 5) <= 10) return step * 5;
        step *= 10;
    }
    return step;
}

std::string secondsLabel(double seconds, double step) {
    return fixed(seconds, step >= 1 ? 0 : step >= 0.1 ? 1 : 2);
}

}  // namespace

RgbImage levelPlot(const RawRecording& recording, const RawSelection& selection,
                   double scanTimeSeconds) {
    RgbImage image(PLOT_WIDTH, PLOT_HEIGHT, PLOT_BACKGROUND);
    const std::vector<std::size_t> chosen = selectedScans(recording, selection, scanTimeSeconds);
    image.drawText(AREA_LEFT, 8, fs::path(recording.rawName).filename().string(), PLOT_TEXT);
    // With nothing selected the image carries only the file name; the lines below need a first and
    // a last scan.
    if (chosen.empty()) return image;

    const RawScan& firstScan = recording.scans[chosen.front()];
    const RawScan& lastScan = recording.scans[chosen.back()];
    double from = selection.fromSeconds.value_or(pointSeconds(firstScan, 0, scanTimeSeconds));
    double to = selection.toSeconds.value_or(pointSeconds(lastScan, SCAN_POINTS, scanTimeSeconds));
    // Limits wider than the chosen scans are pulled in, so the trace is not squeezed by empty time
    // on either side.
    from = std::max(from, pointSeconds(firstScan, 0, scanTimeSeconds));
    to = std::min(to, pointSeconds(lastScan, SCAN_POINTS, scanTimeSeconds));
    // Keeps the span above zero, since xOf divides by it; the narrowest plot is one point wide.
    if (to <= from) to = from + scanTimeSeconds / SCAN_POINTS;
    const double span = to - from;
    // Maps from to the left edge of the area and to to the right edge, rounding to the nearest
    // pixel.
    const auto xOf = [&](double seconds) {
        return AREA_LEFT +
               static_cast<int>(std::lround((seconds - from) / span * (AREA_RIGHT - AREA_LEFT)));
    };
    const auto yOf = [](int level) { return AREA_BOTTOM - level; };

    image.drawText(AREA_LEFT + 120, 8,
                   "lines " + std::to_string(firstScan.line) + " to " +
                       std::to_string(lastScan.line) + ", " + fixed(from, 1) + " s to " +
                       fixed(to, 1) + " s, scan time " + fixed(scanTimeSeconds, 0) + " s",
                   PLOT_TEXT);
    for (int level = 0; level <= 256; level += 64) {
        // The last round gives 256, which is drawn as 255 so that the top grid line lies on the
        // edge of the area and not above it.
        const int shown = std::min(level, 255);
        image.drawLine(AREA_LEFT, yOf(shown), AREA_RIGHT, yOf(shown), PLOT_GRID);
        image.drawText(AREA_LEFT - 32, yOf(shown) - 4, padLeft(std::to_string(shown), 3),
                       PLOT_TEXT);
    }
    const double step = tickStep(span);
    // The first tick is the first multiple of the step inside the range: from 130 s with step 50
    // it is 150. The small margin keeps a last tick that rounding has pushed just past the end.
    for (double tick = std::ceil(from / step) * step; tick <= to + 1e-9; tick += step) {
        const int x = xOf(tick);
        image.drawLine(x, AREA_TOP, x, AREA_BOTTOM, PLOT_GRID);
        const std::string label = secondsLabel(tick, step);
        image.drawText(x - 4 * static_cast<int>(label.size()), AREA_BOTTOM + 6, label, PLOT_TEXT);
    }
    image.drawText(AREA_RIGHT - 56, AREA_BOTTOM + 20, "seconds", PLOT_TEXT);
    image.drawText(8, AREA_TOP - 14, "level", PLOT_TEXT);

    // Echo steps first, so the trace stays readable over them.
    for (std::size_t i : chosen) {
        const RawScan& scan = recording.scans[i];
        if (!scan.echoStep || *scan.echoStep <= 0) continue;
        // Subtracting firstPoint cancels the one pointSeconds adds, so the mark stands at the
        // scan's end, where the hour count was taken, even for a scan recorded from within.
        const double at = pointSeconds(scan, SCAN_POINTS - scan.firstPoint, scanTimeSeconds);
        if (at < from || at > to) continue;
        const int x = xOf(at);
        // Draws short dashes every 4 pixels, to tell the mark from the solid grid lines.
        for (int y = AREA_TOP; y <= AREA_BOTTOM; y += 4) image.drawLine(x, y, x, y + 1, PLOT_STEP);
        image.drawText(x - 4, AREA_TOP - 12, "+" + std::to_string(*scan.echoStep), PLOT_STEP);
    }

    // Kept outside the scan loop so that the last point of one scan can be joined to the first of
    // the next.
    bool havePrevious = false;
    int previousX = 0;
    int previousY = 0;
    std::int64_t previousScan = 0;
    int previousPoint = 0;
    for (std::size_t i : chosen) {
        const RawScan& scan = recording.scans[i];
        for (int p = 0; p < scan.byteCount; ++p) {
            const double seconds = pointSeconds(scan, p, scanTimeSeconds);
            if (seconds < from || seconds > to) continue;
            const int x = xOf(seconds);
            const int y = yOf(recording.levels[scan.offset + static_cast<std::uint64_t>(p)]);
            const int point = scan.firstPoint + p;
            // Joined only to the point measured just before it: no line across a gap.
            const bool follows =
                havePrevious && ((scan.scanNumber == previousScan && point == previousPoint + 1) ||
                                 (scan.scanNumber == previousScan + 1 && point == 0 &&
                                  previousPoint == SCAN_POINTS - 1));
            if (follows) {
                image.drawLine(previousX, previousY, x, y, PLOT_TRACE);
            } else {
                // A point with no predecessor is set as a single pixel, so an isolated one still
                // shows; the next point's line starts from it.
                image.set(x, y, PLOT_TRACE);
            }
            havePrevious = true;
            previousX = x;
            previousY = y;
            previousScan = scan.scanNumber;
            previousPoint = point;
        }
    }
    return image;
}

}  // namespace pk7::tools
