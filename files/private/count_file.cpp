/*
 * Reads and rewrites single counts in text files of numbered lines. Both continuedCount and
 * rewriteCount split the file with linesOf and judge a figure with storedCountOf, which keeps
 * unknown apart from unreadable. A change to one line rewrites the whole file, and nothing is
 * cached between calls.
 */
#include "files/private/count_file.h"

#include <charconv>
#include <vector>

#include "files/text_lines.h"

namespace pk7::count_file {

namespace {

constexpr int INVALID_NUMERIC_FORMAT = 106;

std::vector<std::string> linesOf(const DriveC& drive, std::string_view dosPath, int lineCount) {
    return readLines(readTextFile(drive, dosPath), static_cast<std::size_t>(lineCount));
}

// `index` counts from 0, while the message numbers lines from 1.
[[noreturn]] void unreadable(std::string_view dosPath, int index, const std::string& line) {
    throw IoFailure(INVALID_NUMERIC_FORMAT, std::string(dosPath),
                    "line " + std::to_string(index + 1) + ": " + line);
}

}  // namespace

std::string unknownCounts(int lineCount) {
    std::string text;
    for (int i = 0; i < lineCount; ++i) text += std::to_string(i) + ";?\r\n";
    return text;
}

// Spaces around the figure are ignored. After the separator, " 12 " reads as 12, while "12x" is
// unreadable because the parse must stop exactly at the end; a figure too large for EchoCount is
// unreadable too.
Stored storedCountOf(std::string_view line) {
    std::string_view text = afterSeparator(line);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text == "?") return {};
    EchoCount value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a leading "-": a negative figure is a wrapped or edited one, not a count.
    if (error != std::errc{} || stop != end || text.front() == '-')
        return {Stored::Kind::Unreadable, 0};
    return {Stored::Kind::Count, value};
}

EchoCount continuedCount(const DriveC& drive, std::string_view dosPath, int lineCount, int index) {
    // An index outside the file gives 0 without opening it.
    if (index < 0 || index >= lineCount) return 0;
    const auto lines = linesOf(drive, dosPath, lineCount);
    const std::string& line = lines[static_cast<std::size_t>(index)];
    const Stored stored = storedCountOf(line);
    if (stored.kind == Stored::Kind::Unreadable) unreadable(dosPath, index, line);
    return stored.count;
}

// An `index` outside 0 to lineCount - 1 matches no line, so `count` is then not written, though
// the file is still rewritten.
void rewriteCount(DriveC& drive, std::string_view dosPath, int lineCount, int index,
                  EchoCount count, Larger larger) {
    const auto lines = linesOf(drive, dosPath, lineCount);
    std::string text;
    for (int i = 0; i < lineCount; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (i == index) {
            EchoCount written = count;
            if (larger == Larger::Kept) {
                const Stored stored = storedCountOf(line);
                // This throws before writeFile is reached, so the file keeps its unreadable
                // figure.
                if (stored.kind == Stored::Kind::Unreadable) unreadable(dosPath, i, line);
                // With 57 stored, a count of 12 leaves 57 and a count of 60 replaces it.
                if (stored.count > written) written = stored.count;
            }
            text += std::to_string(i) + ";" + std::to_string(written);
        } else if (line.empty()) {
            text += std::to_string(i) + ";?";
        } else {
            // Carried whole: cutting a long line would shorten the figure it holds.
            text += line;
        }
        text += "\r\n";
    }
    drive.writeFile(dosPath, text);
}

}  // namespace pk7::count_file
