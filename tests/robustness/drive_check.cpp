/*
 * Reads a station's drive back and gathers each departure from the expected file formats as a line
 * of text, so one bad file does not hide the next. lookAtDrive gives each file it finds to the
 * checker for its kind; the checkers split it with wholeLines and add faults, counts and raw sizes
 * to one shared DriveLook. The functions after it compare: countsThatWentDown and
 * rawBytesWithoutIndex set a look against saved values, while reportsAgainstDayFiles and
 * slotsAgainstHours reread the drive and set its files against each other. Saved values travel
 * between runs through writeStoredCounts and readStoredCounts.
 */
#include "tests/robustness/drive_check.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "files/settings_file.h"
#include "platform/virtual/virtual_pc.h"
#include "state/app_state.h"

namespace pk7::robustness {

namespace fs = std::filesystem;

namespace {

// A count of up to 18 digits always fits a long long.
constexpr std::size_t MAX_COUNT_DIGITS = 18;

constexpr std::array<std::string_view, 20> OBSERVER_KEYS = {
    "[FIRST NAME]",    "[NAME]",         "[COUNTRY]",          "[CITY]",
    "[LONGITUDE Deg]", "[LONGITUDE MN]", "[LONGITUDE Sec]",    "[LONGITUDE +/-]",
    "[LATITUDE Deg]",  "[LATITUDE MN]",  "[LATITUDE Sec]",     "[LATITUDE +/-]",
    "[FREQUENCY]",     "[ANTENNA]",      "[AZIMUT Deg]",       "[ELEVATION Deg]",
    "[PRE-AMPLIFIER]", "[RECEIVER]",     "[OBSERVING METHOD]", "[REMARKS]"};

// Indexed by month - 1 and compared letter for letter with the start of a report's header, so the
// lower case matters.
constexpr std::array<std::string_view, 12> MONTHS = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// Binary mode keeps CR and LF as they are on disk; text mode could translate them on some hosts
// and blind wholeLines. A file that cannot be opened gives an empty string, which callers see as
// zero lines.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool isDigits(std::string_view text) {
    // Without this the loop would accept an empty field as a number.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool endsWith(std::string_view text, std::string_view end) {
    // The size test must come first: the unsigned subtraction would wrap for a text shorter than
    // `end`.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The lines of a text file each ended by CR LF, or nothing (and a fault) when a line end is
// missing or a lone CR or LF stands inside a line: the signs of a file cut short or mixed up.
std::optional<std::vector<std::string>> wholeLines(const std::string& content,
                                                   const std::string& name,
                                                   std::vector<std::string>& faults) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            faults.push_back(name + ": last line has no CR LF (cut short?)");
            return std::nullopt;
        }
        std::string line = content.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos) {
            faults.push_back(name + ": a lone CR or LF in line " +
                             std::to_string(lines.size() + 1));
            return std::nullopt;
        }
        lines.push_back(std::move(line));
        // Steps over both bytes of the line end. After the last one `start` equals the size, so no
        // empty extra line is added, and empty content gives an empty list rather than nullopt.
        start = end + 2;
    }
    return lines;
}

// h;count or h;? for h = 0..lineCount-1; the counts go into `counts` under `dayKey` when given.
void checkCountFile(const fs::path& file, const std::string& name, int lineCount,
                    const std::string& dayKey, DriveLook& look) {
    const auto lines = wholeLines(readBytes(file), name, look.faults);
    if (!lines) return;
    // Must come before the loop, which indexes the lines up to lineCount - 1.
    if (static_cast<int>(lines->size()) != lineCount) {
        look.faults.push_back(name + ": " + std::to_string(lines->size()) + " lines, not " +
                              std::to_string(lineCount));
        return;
    }
    for (int i = 0; i < lineCount; ++i) {
        const std::string& line = (*lines)[static_cast<std::size_t>(i)];
        const std::string prefix = std::to_string(i) + ";";
        const std::string value = line.substr(std::min(prefix.size(), line.size()));
        // The number must be the line's own index without padding: the eighth line may read "7;12"
        // or "7;?", but not "07;12" or "8;12". The digit limit keeps accepted counts within what
        // storedValue can convert.
        if (line.rfind(prefix, 0) != 0 ||
            (value != "?" && !(isDigits(value) && value.size() <= MAX_COUNT_DIGITS))) {
            look.faults.push_back(name + ": line " + std::to_string(i + 1) + " reads \"" + line +
                                  "\"");
            continue;
        }
        // An empty key means the format is checked but the counts are not kept, as for the ".$$$"
        // files.
        if (!dayKey.empty()) {
            // Hours as "HH", ten-minute slots as "sNNN", so both compare between two looks.
            std::string key = lineCount == 24 ? (i < 10 ? "0" : "") + std::to_string(i)
                                              : "s" +
                                                    std::string(i < 10    ? "00"
                                                                : i < 100 ? "0"
                                                                          : "") +
                                                    std::to_string(i);
            // Hour 7 gives "05012004 07" and slot 43 gives "05012004 s043", so both kinds share
            // the map without clashing. The single space matters too: readStoredCounts rebuilds
            // the key from two words.
            look.hourlyCounts[dayKey + " " + key] = value;
        }
    }
}

// Checks the shape of the lines first, then lets the program's own loader judge the values, on a
// virtual PC set on this drive. The loaded settings are dropped at the end; only a failure leaves
// a trace.
void checkSettings(const fs::path& driveC, const fs::path& file, DriveLook& look) {
    const auto lines = wholeLines(readBytes(file), "PK7.CFG", look.faults);
    if (!lines) return;
    const std::size_t count = lines->size();
    // Ten lines is the file as the program writes it, and the eleventh is the beep line that a
    // hand edit can add. Files of no line or one line also go on to the loader.
    if (count != 0 && count != 1 && count != 10 && count != 11) {
        look.faults.push_back("PK7.CFG: " + std::to_string(count) + " lines");
        return;
    }
    auto pc = std::make_unique<VirtualPc>(driveC);
    auto app = std::make_unique<AppState>();
    app->language = LANGUAGE_UNSET;
    try {
        loadSettings(*pc->machine.drive, LoadedSettings::of(*app));
    } catch (const IoFailure& failure) {
        // Turning the loader's failure into a fault lets lookAtDrive go on with the remaining
        // files.
        look.faults.push_back(std::string("PK7.CFG: ") + failure.what());
    }
}

void checkObserver(const fs::path& file, DriveLook& look) {
    const auto lines = wholeLines(readBytes(file), "OBSERVER.CFG", look.faults);
    if (!lines) return;
    // Twenty keys with a value each; the exact count also keeps the index 2 * i below in range.
    if (lines->size() != 40) {
        look.faults.push_back("OBSERVER.CFG: " + std::to_string(lines->size()) + " lines, not 40");
        return;
    }
    // Only the key lines are compared, as the values between them are the observer's free text.
    for (std::size_t i = 0; i < OBSERVER_KEYS.size(); ++i)
        if ((*lines)[2 * i] != OBSERVER_KEYS[i])
            look.faults.push_back("OBSERVER.CFG: line " + std::to_string(2 * i + 1) + " is not " +
                                  std::string(OBSERVER_KEYS[i]));
}

void checkMarker(const fs::path& file, DriveLook& look) {
    const auto lines = wholeLines(readBytes(file), "sauve", look.faults);
    if (!lines) return;
    // Empty only before the first day was prepared.
    if (lines->empty()) return;
    // Tests the form of the key, eight digits as in "05012004", not whether the date exists.
    if (lines->size() != 1 || (*lines)[0].size() != 8 || !isDigits((*lines)[0]))
        look.faults.push_back("sauve: not one line of a day key");
}

void checkReport(const fs::path& file, const std::string& name, DriveLook& look) {
    const auto lines = wholeLines(readBytes(file), name, look.faults);
    if (!lines) return;
    // One header, 31 day rows and 15 station lines make 47. With the header at index 0, day d
    // stands at index d and the station block fills 32 to 46.
    if (lines->size() != 47) {
        look.faults.push_back(name + ": " + std::to_string(lines->size()) + " lines, not 47");
        return;
    }
    // RMOBMMYY.txt: the header names month MM.
    const int month = std::atoi(name.substr(4, 2).c_str());
    // For "RMOB0104.txt" the month is 1 and the header must start with "jan| 00h|". atoi gives 0
    // for letters, and the range test stops that before it reaches MONTHS.
    if (month < 1 || month > 12 ||
        (*lines)[0].rfind(std::string(MONTHS[month - 1]) + "| 00h|", 0) != 0)
        look.faults.push_back(name + ": header \"" + (*lines)[0] + "\"");
    // A report has 31 rows whatever the month's length. Only the row label is tested here;
    // reportsAgainstDayFiles compares the counts.
    for (int day = 1; day <= 31; ++day) {
        const std::string& row = (*lines)[static_cast<std::size_t>(day)];
        std::string start = std::string(" ") + (day < 10 ? "0" : "") + std::to_string(day) + "|";
        if (row.rfind(start, 0) != 0) look.faults.push_back(name + ": row " + std::to_string(day));
    }
    // The method line is fixed text and must match whole; the first and last lines carry the
    // observer's own values, so only their keys are tested.
    if ((*lines)[32].rfind("[OBSERVER]", 0) != 0 ||
        (*lines)[45] != "[OBSERVING METHOD]Pelkor v 7.1 Software" ||
        (*lines)[46].rfind("[REMARKS]", 0) != 0)
        look.faults.push_back(name + ": station block");
}

// Length of one scan in a raw file, in bytes. checkIndex adds it to a scan's start to get its end,
// and rawBytesWithoutIndex uses it to recognise a single scan without an index line.
constexpr unsigned long long SCAN_POINTS = 255;

// count;  offset;   total with the two numbers right-aligned in 8; offsets within the raw file.
void checkIndex(const fs::path& file, const std::string& name, const fs::path& rawDir,
                DriveLook& look) {
    const auto lines = wholeLines(readBytes(file), name, look.faults);
    if (!lines) return;
    std::error_code ec;
    const std::string rawName = name.substr(0, name.size() - 4) + ".RAW";
    const fs::path raw = rawDir / rawName;
    // A missing raw file counts as 0 bytes, so an index line with an offset above 0 is then
    // reported.
    const auto rawSize = fs::exists(raw, ec) ? fs::file_size(raw, ec) : 0;
    look.rawSizes["raw " + rawName] = std::to_string(rawSize);
    // Taking the reference creates the entry at 0, so an index without a usable line still has
    // one, meaning no scan is indexed.
    unsigned long long& indexedEnd = look.rawIndexedEnd[rawName];
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const std::string& line = (*lines)[i];
        const std::size_t first = line.find(';');
        // `second` is npos when either semicolon is missing. The test below looks at it first, so
        // the substr calls after it run only with both positions known.
        const std::size_t second = first == std::string::npos ? first : line.find(';', first + 1);
        // Removes the padding of the right-aligned numbers. A field of spaces alone becomes empty,
        // which isDigits refuses.
        auto trimmed = [](std::string text) { return text.erase(0, text.find_first_not_of(' ')); };
        if (second == std::string::npos || !isDigits(line.substr(0, first)) ||
            !isDigits(trimmed(line.substr(first + 1, second - first - 1))) ||
            !isDigits(trimmed(line.substr(second + 1)))) {
            look.faults.push_back(name + ": line " + std::to_string(i + 1) + " reads \"" + line +
                                  "\"");
            continue;
        }
        const auto offset = std::stoull(trimmed(line.substr(first + 1, second - first - 1)));
        if (offset > rawSize)
            look.faults.push_back(name + ": line " + std::to_string(i + 1) +
                                  " points past the end of its raw file");
        // The line gives where its scan starts; a whole scan is 255 bytes.
        indexedEnd = std::max<unsigned long long>(indexedEnd, offset + SCAN_POINTS);
    }
}

// The folder of a DOS path on the drive, matched case-blind as the program matches it.
fs::path folderOf(const fs::path& driveC, const char* dosPath) {
    return DriveC(driveC).resolve(dosPath);
}

// A folder that does not exist gives an empty list, not a fault. Sorting is needed because
// directory iteration has no defined order, and faults should come out alike in each run.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// `extension` must be given in lower case with its dot, since only the file's letters are lowered:
// ".sta" matches "05012004.STA". Names starting with a dot, as the temporaries do, are refused.
bool hasExtension(const fs::path& file, std::string_view extension) {
    std::string name = file.filename().string();
    if (name.size() < extension.size() || name[0] == '.') return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = name[name.size() - extension.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

// Gives -1 for "?" and anything else that is not a count, so callers can tell an unknown value
// from a true count of 0.
long long storedValue(const std::string& text) {
    return isDigits(text) && text.size() <= MAX_COUNT_DIGITS ? std::atoll(text.c_str()) : -1;
}

}  // namespace

// The observer, marker and settings files must exist; the dated files are checked where present.
// filesChecked counts files handed to a checker, including those found faulty.
DriveLook lookAtDrive(const fs::path& driveC) {
    DriveLook look;
    const fs::path home = folderOf(driveC, HOME_DIR);
    // These two checkers need only the file itself. checkSettings stands apart because its loader
    // also needs the root of the drive.
    const std::pair<const char*, void (*)(const fs::path&, DriveLook&)> singles[] = {
        {OBSERVER_FILE, checkObserver}, {DAY_MARKER_FILE, checkMarker}};
    for (const auto& [dosPath, check] : singles) {
        const fs::path file = folderOf(driveC, dosPath);
        if (!fs::exists(file)) {
            look.faults.push_back(std::string(dosPath) + ": missing");
            continue;
        }
        check(file, look);
        ++look.filesChecked;
    }
    const fs::path settings = folderOf(driveC, SETTINGS_FILE);
    if (fs::exists(settings)) {
        checkSettings(driveC, settings, look);
        ++look.filesChecked;
    } else {
        look.faults.push_back("PK7.CFG: missing");
    }

    for (const auto& file : filesIn(folderOf(driveC, STA_DIR))) {
        const std::string name = file.filename().string();
        if (hasExtension(file, ".sta")) {
            checkCountFile(file, name, 24, name.substr(0, 8), look);
        } else if (hasExtension(file, ".$$$")) {
            checkCountFile(file, name, 24, "", look);
        } else {
            continue;
        }
        ++look.filesChecked;
    }
    for (const auto& file : filesIn(folderOf(driveC, SHT_DIR))) {
        if (!hasExtension(file, ".sht")) continue;
        // Six ten-minute slots for each of 24 hours make 144 lines.
        checkCountFile(file, file.filename().string(), 144, file.filename().string().substr(0, 8),
                       look);
        ++look.filesChecked;
    }
    for (const auto& file : filesIn(folderOf(driveC, RMOB_DIR))) {
        if (!hasExtension(file, ".txt")) continue;
        checkReport(file, file.filename().string(), look);
        ++look.filesChecked;
    }
    const fs::path rawDir = folderOf(driveC, RAW_DIR);
    // Raw files are reached through their index, so the entries of rawSizes and rawIndexedEnd come
    // from the .ndx files in this folder.
    for (const auto& file : filesIn(folderOf(driveC, NDX_DIR))) {
        if (!hasExtension(file, ".ndx")) continue;
        checkIndex(file, file.filename().string(), rawDir, look);
        ++look.filesChecked;
    }

    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home, ec)) {
        const std::string name = entry.path().filename().string();
        // Leftovers are listed apart from the faults, so an interrupted rewrite alone does not
        // make the drive count as damaged.
        if (name.size() > 1 && name[0] == '.' && endsWith(name, ".tmp"))
            look.temporaries.push_back(fs::relative(entry.path(), driveC).string());
    }
    return look;
}

// Walks the earlier values only, so hours that are new in `after` are no loss. The caller may
// merge raw file sizes into both maps; a file that got shorter is then found in the same way.
std::vector<std::string> countsThatWentDown(const StoredCounts& before, const StoredCounts& after) {
    std::vector<std::string> lost;
    for (const auto& [hour, text] : before) {
        const long long was = storedValue(text);
        // An earlier "?" holds no count that could be lost.
        if (was < 0) continue;
        const auto now = after.find(hour);
        if (now == after.end()) {
            lost.push_back(hour + ": " + text + " then no file");
        } else if (storedValue(now->second) < was) {
            lost.push_back(hour + ": " + text + " then " + now->second);
        }
    }
    return lost;
}

// Rebuilds each day row from its .sta file and compares it as a whole, so a missing, extra or
// badly padded cell shows up as well as a wrong count.
std::vector<std::string> reportsAgainstDayFiles(const fs::path& driveC) {
    std::vector<std::string> faults;
    const fs::path sta = folderOf(driveC, STA_DIR);
    for (const auto& report : filesIn(folderOf(driveC, RMOB_DIR))) {
        const std::string name = report.filename().string();
        if (!hasExtension(report, ".txt") || name.size() != 12) continue;
        // "RMOB0104.txt" gives "01" and "2004", so its row for day 5 is built from "05012004.sta".
        // Two-digit years are taken as 20YY.
        const std::string mm = name.substr(4, 2);
        const std::string yyyy = "20" + name.substr(6, 2);
        // Takes the line faults from wholeLines, which lookAtDrive reports itself; here an
        // unusable report becomes a single fault.
        std::vector<std::string> ignored;
        const auto lines = wholeLines(readBytes(report), name, ignored);
        if (!lines || lines->size() != 47) {
            faults.push_back(name + ": not a whole report");
            continue;
        }
        for (int day = 1; day <= 31; ++day) {
            const std::string dd = (day < 10 ? "0" : "") + std::to_string(day);
            std::string expected = " " + dd + "|";
            const fs::path dayFile = sta / (dd + mm + yyyy + ".sta");
            if (!fs::exists(dayFile)) {
                // A day without a file must show 24 unknown hours in its row.
                for (int h = 0; h < 24; ++h) expected += "??? |";
            } else {
                const auto dayLines = wholeLines(readBytes(dayFile), dayFile.string(), ignored);
                // A day file with broken line ends adds no cells, so the row then differs and is
                // reported.
                for (const auto& line : dayLines.value_or(std::vector<std::string>{})) {
                    std::string t =
                        line.substr(line.find(';') == std::string::npos ? 0 : line.find(';') + 1);
                    // Cells are four characters wide before the bar: 7 becomes " 7  ", 12 becomes
                    // " 12 ", 123 becomes "123 ", and longer counts stay as they are.
                    if (t == "?")
                        t = "??? ";
                    else if (t.size() == 1)
                        t = " " + t + "  ";
                    else if (t.size() == 2)
                        t = " " + t + " ";
                    else if (t.size() == 3)
                        t += " ";
                    expected += t + "|";
                }
            }
            if ((*lines)[static_cast<std::size_t>(day)] != expected)
                faults.push_back(name + ": row " + dd + " reads \"" +
                                 (*lines)[static_cast<std::size_t>(day)] + "\", day file gives \"" +
                                 expected + "\"");
        }
    }
    return faults;
}

std::vector<std::string> slotsAgainstHours(const fs::path& driveC) {
    std::vector<std::string> faults;
    const fs::path sta = folderOf(driveC, STA_DIR);
    std::vector<std::string> ignored;
    for (const auto& slotsFile : filesIn(folderOf(driveC, SHT_DIR))) {
        if (!hasExtension(slotsFile, ".sht")) continue;
        const std::string day = slotsFile.filename().string().substr(0, 8);
        const fs::path hoursFile = sta / (day + ".sta");
        const auto slots = wholeLines(readBytes(slotsFile), day, ignored);
        // A missing hour file reads as zero lines and so fails the test for 24 below.
        const auto hours = wholeLines(readBytes(hoursFile), day, ignored);
        if (!slots || !hours || slots->size() != 144 || hours->size() != 24) {
            faults.push_back(day + ": count files not whole");
            continue;
        }
        auto valueOf = [](const std::string& line) {
            // "7;12" gives 12 and "7;?" gives -1. Without a semicolon npos + 1 wraps to 0, so the
            // whole line is taken.
            return storedValue(line.substr(line.find(';') + 1));
        };
        for (int h = 0; h < 24; ++h) {
            const long long hour = valueOf((*hours)[static_cast<std::size_t>(h)]);
            long long sum = 0;
            // `all` drops to false at the first unknown value and ends the slot loop; the partial
            // sum is then not compared. Hour 2, for example, needs counts in slots 12 to 17.
            bool all = hour >= 0;
            for (int s = 6 * h; s < 6 * h + 6 && all; ++s) {
                const long long slot = valueOf((*slots)[static_cast<std::size_t>(s)]);
                all = slot >= 0;
                sum += slot;
            }
            if (all && sum != hour)
                faults.push_back(day + " hour " + std::to_string(h) + ": " + std::to_string(hour) +
                                 " echoes, its six slots " + std::to_string(sum));
        }
    }
    return faults;
}

std::vector<std::string> rawBytesWithoutIndex(const StoredCounts& before, const DriveLook& now) {
    std::vector<std::string> faults;
    for (const auto& [key, text] : now.rawSizes) {
        // Drops the "raw " in front of the file name, which is the key rawIndexedEnd uses.
        const std::string name = key.substr(4);
        const auto was = before.find(key);
        // A raw file unknown to the earlier look starts from 0, so its whole content has to be
        // accounted for.
        const unsigned long long sizeBefore =
            was == before.end() ? 0 : std::strtoull(was->second.c_str(), nullptr, 10);
        const auto indexed = now.rawIndexedEnd.find(name);
        // Bytes already there at the earlier look are not judged again, even if the index ends
        // before them.
        const unsigned long long covered =
            std::max(sizeBefore, indexed == now.rawIndexedEnd.end() ? 0ULL : indexed->second);
        const unsigned long long size = std::strtoull(text.c_str(), nullptr, 10);
        // With 1020 bytes before, an index reaching 1530 and a size of 1785, the 255 bytes left
        // are one scan awaiting its index line and pass; a size of 1800 leaves 270 and is a fault.
        if (size > covered && size - covered != SCAN_POINTS)
            faults.push_back(name + ": " + std::to_string(size - covered) +
                             " bytes past the last scan of its index");
    }
    return faults;
}

// Reads three words at a time: "05012004 07 12" becomes key "05012004 07" with value "12", and raw
// sizes fit because their key also has two words. A file that cannot be opened gives an empty map.
StoredCounts readStoredCounts(const fs::path& file) {
    StoredCounts counts;
    std::ifstream in(file);
    std::string day, hour, value;
    while (in >> day >> hour >> value) counts[day + " " + hour] = value;
    return counts;
}

// Replaces the file's old content. Reading back depends on each key being exactly two words and
// each value one.
void writeStoredCounts(const fs::path& file, const StoredCounts& counts) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [hour, value] : counts) out << hour << " " << value << "\n";
}

}  // namespace pk7::robustness
