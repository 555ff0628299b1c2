/*
 * Turns the station's text files into checked values: observer data, hourly counts, monthly
 * reports, scan indexes and the scan time. The text readers share one path: readWholeFile fetches
 * the bytes under a size limit, splitLines cuts them into lines, and the reader then matches the
 * lines against the expected layout, with digitsValue refusing anything but plain digits. The
 * first mismatch ends the read with a ToolError carrying file and line, so a caller gets a
 * complete result or none. Both month readers give a MonthCounts, which markHoursWithoutSignal can
 * then thin out in place using the record from readNoSignalMonth. No state is kept between calls.
 */
#include "tools/readers.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "files/no_signal_layout.h"
#include "files/observer_layout.h"
#include "files/report_layout.h"
#include "platform/cp437.h"
#include "state/numbers.h"

namespace pk7::tools {

namespace fs = std::filesystem;

namespace {

using report_layout::BLOCK_KEYS;
using report_layout::DAY_ROWS;
using report_layout::HOUR_COLUMNS;
using report_layout::MONTH_ABBREVIATIONS;

std::string displayName(const fs::path& path) {
    return path.string();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits only, no sign, no blank; nothing when empty or too large.
template <typename T>
std::optional<T> digitsValue(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars alone would take "-5" for a signed type and would stop quietly at the "x" of
    // "12x", so every character is tested first. Leading zeros pass: "007" gives 7.
    for (char c : text)
        if (!isDigit(c)) return std::nullopt;
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for T lands here: 2147483648 gives nothing for a 32-bit int but is a
    // value for std::uint64_t.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Folds A to Z only, whatever the locale; accented letters and other bytes stay as they are, so
// they match only themselves.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsCaseBlind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The station ends every line it writes; a last line without its end was cut short.
const TextLines& wholeLines(const TextLines& text, const std::string& file) {
    // An empty file passes, since splitLines leaves the flag true when there are no lines. Callers
    // therefore still have to check the number of lines themselves.
    if (!text.lastLineEnded) {
        throw ToolError(file, static_cast<int>(text.lines.size()),
                        "the last line has no line end: the file was cut short");
    }
    return text;
}

}  // namespace

// The base class keeps only the message, so what() names neither file nor line; report() puts the
// three together.
ToolError::ToolError(std::string file, int line, const std::string& what)
    : std::runtime_error(what), file_(std::move(file)), line_(line) {}

std::string ToolError::report() const {
    std::string text = file_;
    if (line_ > 0) text += ":" + std::to_string(line_);
    if (!text.empty()) text += ": ";
    return text + what();
}

std::string readWholeFile(const fs::path& path, std::size_t maxBytes) {
    std::error_code error;
    if (fs::is_directory(path, error)) throw ToolError(displayName(path), 0, "is a folder");
    // A path that does not exist gets past this test on purpose of its exists() half, so that the
    // failed open below reports it instead of the message about regular files.
    if (fs::exists(path, error) && !fs::is_regular_file(path, error))
        throw ToolError(displayName(path), 0, "is not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(displayName(path), 0, std::strerror(errno));
    std::string content;
    char buffer[65536];
    // Stops at the first block that passes the limit, so at most one buffer beyond maxBytes is
    // held however long the file is. The last read usually comes up short and sets the fail state;
    // gcount still tells how many bytes of it are valid.
    while (content.size() <= maxBytes && in) {
        in.read(buffer, sizeof buffer);
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets eof and fail but not bad, so only a real read failure is reported
    // here.
    if (in.bad()) throw ToolError(displayName(path), 0, "read error");
    if (content.size() > maxBytes)
        throw ToolError(
            displayName(path), 0,
            "larger than " + std::to_string(maxBytes) + " bytes, more than such a file holds");
    return content;
}

// Works through the content from one LF to the next. "a\r\nb" gives "a" and "b" with lastLineEnded
// false; "a\r\n" gives just "a" with the flag true, because a final line end does not open
// another, empty line. Empty content gives no lines and leaves the flag true.
TextLines splitLines(std::string_view content) {
    TextLines result;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) {
            std::string_view last = content.substr(start);
            // A lone CR ends a line too.
            result.lastLineEnded = last.back() == '\r';
            if (result.lastLineEnded) last.remove_suffix(1);
            result.lines.emplace_back(last);
            break;
        }
        std::size_t stop = end;
        // The test against start keeps an empty line at the very beginning from reading before the
        // content. Only one CR is dropped; a CR elsewhere in the line stays part of it.
        if (stop > start && content[stop - 1] == '\r') --stop;
        result.lines.emplace_back(content.substr(start, stop - start));
        start = end + 1;
    }
    return result;
}

std::string shown(std::string_view cp437) {
    std::string text;
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes would upset the terminal; they are shown by their number.
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += "0123456789abcdef"[byte >> 4];
            text += "0123456789abcdef"[byte & 15];
        } else {
            text += c;
        }
    }
    return "\"" + cp437ToUtf8(text) + "\"";
}

// An exact match wins without a search of the folder. Otherwise the entries are compared one by
// one, and of several that differ only in case the one lowest in byte order is taken. A folder
// that cannot be opened gives nothing rather than an exception, so callers for whom that matters
// must test the folder first.
std::optional<fs::path> findCaseBlind(const fs::path& folder, std::string_view name) {
    std::error_code error;
    const fs::path exact = folder / std::string(name);
    if (fs::exists(exact, error)) return exact;
    // Sorted, so the same folder always gives the same match.
    std::optional<fs::path> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (equalsCaseBlind(entry, name) && (!found || entry < found->filename().string()))
            found = it->path();
    }
    return found;
}

ObserverInfo readObserverFile(const fs::path& path) {
    const std::string file = displayName(path);
    const TextLines text = splitLines(readWholeFile(path, MAX_TEXT_READ_BYTES));
    wholeLines(text, file);
    ObserverInfo info;
    for (std::size_t i = 0; i < observer_layout::ENTRIES.size(); ++i) {
        const std::size_t keyLine = 2 * i;
        if (keyLine + 1 >= text.lines.size()) {
            throw ToolError(file, static_cast<int>(text.lines.size()),
                            "the file ends after " + std::to_string(text.lines.size()) +
                                " lines; an observer file has 40");
        }
        const observer_layout::Entry& entry = observer_layout::ENTRIES[i];
        // The key must match to the letter, case and blanks included; the value below is taken as
        // it stands, empty or not.
        if (text.lines[keyLine] != entry.key) {
            throw ToolError(file, static_cast<int>(keyLine + 1),
                            shown(text.lines[keyLine]) + " where " + shown(entry.key) + " belongs");
        }
        // An entry with a null member pointer has its value stored in observingMethod; the others
        // name their own field of ObserverInfo.
        std::string& value = entry.value ? info.*entry.value : info.observingMethod;
        value = text.lines[keyLine + 1];
    }
    for (std::size_t extra = observer_layout::ENTRIES.size() * 2; extra < text.lines.size();
         ++extra) {
        // Empty lines after the last entry are let through; anything else there means the layout
        // is not the one expected.
        if (!text.lines[extra].empty()) {
            throw ToolError(file, static_cast<int>(extra + 1),
                            "text after the 40 lines of an observer file");
        }
    }
    return info;
}

// Takes the hours strictly in order, so a missing, repeated or swapped line shows up as a wrong
// prefix. An hour marked "?" stays without a value, which is not the same as a count of 0.
DayCounts readHourlyFile(const fs::path& path) {
    const std::string file = displayName(path);
    const TextLines text = splitLines(readWholeFile(path, MAX_TEXT_READ_BYTES));
    wholeLines(text, file);
    DayCounts counts;
    for (int hour = 0; hour < 24; ++hour) {
        if (static_cast<std::size_t>(hour) >= text.lines.size()) {
            throw ToolError(
                file, hour,
                "the file ends after " + std::to_string(hour) + " lines; a day has 24 hours");
        }
        const std::string& line = text.lines[static_cast<std::size_t>(hour)];
        const std::string prefix = std::to_string(hour) + ";";
        // The semicolon belongs to the prefix, so that hour 1 does not accept "12;5". A line
        // shorter than the prefix compares unequal and is reported too.
        if (line.compare(0, prefix.size(), prefix) != 0) {
            throw ToolError(file, hour + 1, shown(line) + " does not begin with " + shown(prefix));
        }
        const std::string_view value = std::string_view(line).substr(prefix.size());
        if (value == "?") continue;
        const auto count = digitsValue<int>(value);
        if (!count) throw ToolError(file, hour + 1, shown(value) + " is not an echo count");
        counts[static_cast<std::size_t>(hour)] = *count;
    }
    for (std::size_t extra = 24; extra < text.lines.size(); ++extra) {
        if (!text.lines[extra].empty()) {
            throw ToolError(file, static_cast<int>(extra + 1), "a 25th hour in a day file");
        }
    }
    return counts;
}

std::string_view monthAbbreviation(int month) {
    // An empty result stands for a month out of range and keeps the subtraction below within the
    // table.
    if (month < 1 || month > 12) return {};
    return MONTH_ABBREVIATIONS[static_cast<std::size_t>(month - 1)];
}

MonthCounts readMonthFromHourlyFiles(const fs::path& staFolder, int year, int month) {
    std::error_code error;
    // Tested here because findCaseBlind would answer a missing folder with "no match" for each
    // day, and a mistyped path would pass for a month without counts.
    if (!fs::is_directory(staFolder, error))
        throw ToolError(displayName(staFolder), 0, "no such folder of hourly files");
    MonthCounts result{year, month, {}};
    const int days = daysInMonth(year, month);
    for (int day = 1; day <= days; ++day) {
        const std::string name = twoDigits(day) + twoDigits(month) + std::to_string(year) + ".sta";
        const auto path = findCaseBlind(staFolder, name);
        // A missing day still gets its entry, so days[0] is always the 1st. A file that exists but
        // is malformed ends the whole month with its ToolError.
        result.days.push_back(path ? readHourlyFile(*path) : DayCounts{});
    }
    return result;
}

std::vector<std::array<int, 24>> readNoSignalMonth(const fs::path& folder, int year, int month) {
    // The entries start as zeros, so a day without a file reads as no time without signal, and the
    // result has the month's full length even when the folder is missing.
    std::vector<std::array<int, 24>> record(static_cast<std::size_t>(daysInMonth(year, month)));
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) return record;
    for (std::size_t day = 0; day < record.size(); ++day) {
        const std::string name = twoDigits(static_cast<int>(day) + 1) + twoDigits(month) +
                                 std::to_string(year) + no_signal::EXTENSION;
        if (const auto path = findCaseBlind(folder, name))
            record[day] = no_signal::parse(readWholeFile(*path));
    }
    return record;
}

int markHoursWithoutSignal(MonthCounts& month, const std::vector<std::array<int, 24>>& record) {
    int marked = 0;
    for (std::size_t day = 0; day < month.days.size() && day < record.size(); ++day) {
        for (std::size_t hour = 0; hour < 24; ++hour) {
            auto& count = month.days[day][hour];
            // Strictly more than the limit: an hour exactly at it keeps its count. Hours already
            // without a count are skipped and not added to the result, so a second run with the
            // same record returns 0.
            if (count && record[day][hour] > no_signal::MOSTLY_WITHOUT_SIGNAL_SECONDS) {
                count.reset();
                ++marked;
            }
        }
    }
    return marked;
}

std::optional<ReportMonth> reportMonthOfName(std::string_view fileName) {
    // RMOB + MM + YY + .txt
    if (fileName.size() != 12 || !equalsCaseBlind(fileName.substr(0, 4), "RMOB") ||
        !equalsCaseBlind(fileName.substr(8), ".txt"))
        return std::nullopt;
    const auto mm = digitsValue<int>(fileName.substr(4, 2));
    const auto yy = digitsValue<int>(fileName.substr(6, 2));
    if (!mm || !yy || *mm < 1 || *mm > 12) return std::nullopt;
    // The two-digit year turns at 80: "80" is 1980, "79" is 2079. RMOB0324.txt gives month 3 of
    // 2024.
    return ReportMonth{*yy >= 80 ? 1900 + *yy : 2000 + *yy, *mm};
}

// Checks the header against the month asked for, then the day rows, then the start of each station
// block line. The month and year come from the caller; the report's text is only compared with the
// month, never with the year.
MonthCounts readMonthFromReport(const fs::path& path, int year, int month) {
    const std::string file = displayName(path);
    const TextLines text = splitLines(readWholeFile(path, MAX_TEXT_READ_BYTES));
    wholeLines(text, file);
    const auto& lines = text.lines;
    constexpr std::size_t REPORT_LINES = 1 + DAY_ROWS + BLOCK_KEYS.size();
    if (lines.size() < REPORT_LINES) {
        throw ToolError(file, static_cast<int>(lines.size()),
                        "the file ends after " + std::to_string(lines.size()) +
                            " lines; a monthly report has " + std::to_string(REPORT_LINES));
    }
    const std::string header = std::string(monthAbbreviation(month)) + std::string(HOUR_COLUMNS);
    if (lines[0] != header) {
        throw ToolError(file, 1,
                        shown(lines[0].substr(0, 4)) + "...: not the header of " +
                            shown(monthAbbreviation(month)));
    }

    MonthCounts result{year, month, {}};
    const int days = daysInMonth(year, month);
    for (int day = 1; day <= static_cast<int>(DAY_ROWS); ++day) {
        const int lineNumber = day + 1;
        const std::string_view row = lines[static_cast<std::size_t>(day)];
        const std::string lead = " " + twoDigits(day) + "|";
        if (row.substr(0, lead.size()) != lead) {
            throw ToolError(file, lineNumber,
                            shown(row.substr(0, 4)) + " where the row of day " +
                                std::to_string(day) + " " + shown(lead) + " begins");
        }
        std::string_view cells = row.substr(lead.size());
        DayCounts counts;
        int hour = 0;
        while (!cells.empty()) {
            // Every cell must be closed by its bar, the last one included, so text after the final
            // bar is refused as an unclosed cell.
            const std::size_t bar = cells.find('|');
            if (bar == std::string_view::npos) {
                throw ToolError(file, lineNumber, "the row ends in a cell without its \"|\"");
            }
            // Has to come before the cell is stored, since counts has room for hours 0 to 23 only.
            if (hour == 24) throw ToolError(file, lineNumber, "more than 24 cells in the row");
            const std::string_view cell = cells.substr(0, bar);
            const std::string_view value = trimSpaces(cell);
            if (value != "???") {
                const auto count = digitsValue<int>(value);
                if (!count) {
                    throw ToolError(file, lineNumber,
                                    "hour " + std::to_string(hour) + ": " + shown(cell) +
                                        " is not an echo count");
                }
                if (day > days) {
                    throw ToolError(file, lineNumber,
                                    "a count on day " + std::to_string(day) + ", which " +
                                        std::string(monthAbbreviation(month)) + " " +
                                        std::to_string(year) + " does not have");
                }
                counts[static_cast<std::size_t>(hour)] = *count;
            }
            ++hour;
            cells.remove_prefix(bar + 1);
        }
        if (hour != 24) {
            throw ToolError(file, lineNumber,
                            std::to_string(hour) + " cells in the row; a day has 24 hours");
        }
        if (day <= days) result.days.push_back(counts);
    }
    for (std::size_t k = 0; k < BLOCK_KEYS.size(); ++k) {
        const std::size_t index = 1 + DAY_ROWS + k;
        // Only the start of the line is compared; what follows the key is the station's own value
        // and is not checked.
        if (lines[index].compare(0, BLOCK_KEYS[k].size(), BLOCK_KEYS[k]) != 0) {
            throw ToolError(
                file, static_cast<int>(index + 1),
                shown(lines[index]) + " where the line " + shown(BLOCK_KEYS[k]) + " belongs");
        }
    }
    return result;
}

// Parses the lines only; whether offsets rise or fit the raw file is not tested here. An empty
// file gives an empty result, but an empty line is an error wherever it stands, since it has no
// semicolons.
std::vector<IndexLine> readIndexFile(const fs::path& path) {
    const std::string file = displayName(path);
    const TextLines text = splitLines(readWholeFile(path, MAX_TEXT_READ_BYTES));
    std::vector<IndexLine> result;
    result.reserve(text.lines.size());
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        const std::string_view line = text.lines[i];
        // Tested before the fields are read, because a number cut off in the middle, 2550 written
        // as 255, would still parse.
        if (i + 1 == text.lines.size() && !text.lastLineEnded) {
            throw ToolError(file, lineNumber, "the last line is cut short (no line end)");
        }
        const std::size_t first = line.find(';');
        // Carries a missing first semicolon over as npos, so the test below covers none, one and
        // more than two at once.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(';', first + 1);
        if (second == std::string_view::npos ||
            line.find(';', second + 1) != std::string_view::npos) {
            throw ToolError(file, lineNumber, shown(line) + " is not \"count;offset;total\"");
        }
        // The count is read untrimmed, so a blank around it is an error, while the offset and
        // total may be padded: "3;     510;     255" gives 3, 510 and 255.
        const auto count = digitsValue<int>(line.substr(0, first));
        const auto start =
            digitsValue<std::uint64_t>(trimSpaces(line.substr(first + 1, second - first - 1)));
        const auto total = digitsValue<std::uint64_t>(trimSpaces(line.substr(second + 1)));
        if (!count)
            throw ToolError(file, lineNumber,
                            shown(line.substr(0, first)) + " is not an echo count");
        if (!start || !total) {
            throw ToolError(file, lineNumber,
                            shown(line.substr(first + 1)) + " are not sample totals");
        }
        result.push_back({*count, *start, *total});
    }
    return result;
}

std::optional<int> readSettingsScanTime(const fs::path& path) {
    const std::string file = displayName(path);
    const TextLines text = splitLines(readWholeFile(path, MAX_TEXT_READ_BYTES));
    if (text.lines.size() < 6) {
        throw ToolError(file, static_cast<int>(text.lines.size()),
                        "no scan time: the settings file ends before its 6th line");
    }
    const std::string_view value = trimSpaces(text.lines[5]);
    const auto seconds = digitsValue<int>(value);
    if (!seconds) throw ToolError(file, 6, shown(value) + " is not a scan time in seconds");
    // 0 is a valid entry meaning that no scan time is set, so it gives nothing instead of an
    // error; callers must handle that before computing with the time.
    if (*seconds == 0) return std::nullopt;
    return seconds;
}

}  // namespace pk7::tools
