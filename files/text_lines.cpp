/*
 * Turns the text of a station file into lines, tokens and numbers. A TextReader owns the content
 * and one position that only moves forward: line reads stop at a line end, token reads treat line
 * ends as blanks, and both can be mixed on the same content. A number is first taken as a token
 * and must then match to its last character, or the token goes into an I/O failure. The free
 * functions that split whole contents use a temporary reader with an empty path, since they read
 * no numbers.
 */
#include "files/text_lines.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/drive_c.h"

namespace pk7 {

namespace {

constexpr int INVALID_NUMERIC_FORMAT = 106;

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the line end at `pos` (CR LF, LF or CR), 0 when there is none.
std::size_t lineEndLength(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    // CR LF is one line end of length 2; counted singly, it would put an empty line after each
    // real one.
    if (text[pos] == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    return text[pos] == '\n' ? 1 : 0;
}

// [+-] digits ["." digits] [(e|E) [+-] digits], at least one digit before or after the point.
bool isRealText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // "5." and ".5" pass this test, "." and "-" do not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

// A signed decimal integer filling the whole text, within a signed 16-bit integer.
bool parseInteger16(std::string_view text, std::int16_t& value) {
    // from_chars takes a minus sign but refuses a plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    // Parsing into an int first lets 40000 arrive whole and be refused here, where a direct cast
    // would wrap it to -25536. `value` is left alone on failure.
    if (parsed < std::numeric_limits<std::int16_t>::min() ||
        parsed > std::numeric_limits<std::int16_t>::max())
        return false;
    value = static_cast<std::int16_t>(parsed);
    return true;
}

}  // namespace

TextReader::TextReader(std::string content, std::string dosPath)
    : content_(std::move(content)), dosPath_(std::move(dosPath)) {}

bool TextReader::atLineEnd() const {
    return atEnd() || isLineEnd(content_[pos_]);
}

std::string TextReader::readText() {
    // Of a 300-character line this gives 255 and stays there, so a second call gives the other 45,
    // while nextLine drops them.
    const std::size_t start = pos_;
    while (!atLineEnd() && pos_ - start < MAX_TEXT_LENGTH) ++pos_;
    return content_.substr(start, pos_ - start);
}

void TextReader::nextLine() {
    while (!atLineEnd()) ++pos_;
    pos_ += lineEndLength(content_, pos_);
}

std::string TextReader::readLine() {
    std::string text = readText();
    nextLine();
    return text;
}

// The line end after the token stays unread, so a readText that follows gives the rest of the same
// line; call nextLine first to get the next one.
std::string TextReader::readToken() {
    while (!atEnd() && (isBlank(content_[pos_]) || isLineEnd(content_[pos_]))) ++pos_;
    const std::size_t start = pos_;
    while (!atEnd() && !isBlank(content_[pos_]) && !isLineEnd(content_[pos_])) ++pos_;
    return content_.substr(start, pos_ - start);
}

std::int16_t TextReader::readInteger() {
    const std::string token = readToken();
    if (token.empty()) return 0;
    std::int16_t value = 0;
    if (!parseInteger16(token, value)) throw IoFailure(INVALID_NUMERIC_FORMAT, dosPath_, token);
    return value;
}

double TextReader::readReal() {
    const std::string token = readToken();
    if (token.empty()) return 0;
    // The form is checked first because from_chars would also take words such as "inf" and "nan".
    if (!isRealText(token)) throw IoFailure(INVALID_NUMERIC_FORMAT, dosPath_, token);
    std::string_view digits(token);
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "1e999" has the right form but fits no double, and ends here.
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value))
        throw IoFailure(INVALID_NUMERIC_FORMAT, dosPath_, token);
    return value;
}

std::vector<std::string> readAllLines(std::string_view content) {
    // The end is tested before each line, so "a\r\n" gives one line and empty content gives none.
    TextReader reader{std::string(content), {}};
    std::vector<std::string> lines;
    while (!reader.atEnd()) lines.push_back(reader.readLine());
    return lines;
}

std::vector<std::string> readLines(std::string_view content, std::size_t count) {
    TextReader reader{std::string(content), {}};
    std::vector<std::string> lines;
    lines.reserve(count);
    // The position stops at the size of the content, where substr still gives an empty text
    // instead of throwing.
    for (std::size_t i = 0; i < count; ++i) lines.push_back(reader.readLine());
    return lines;
}

// " 12" gives 12, but "12 " gives 0, as only leading spaces are dropped.
std::int16_t decimalOrZero(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::int16_t value = 0;
    return parseInteger16(text, value) ? value : std::int16_t{0};
}

// The result points into the memory of `line`, which must outlive it. "1;b;c" gives "b;c".
std::string_view afterSeparator(std::string_view line) {
    const std::size_t separator = line.find(';');
    return separator == std::string_view::npos ? line : line.substr(separator + 1);
}

std::string withoutPadding(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // A character other than a space exists by now, so the second search finds one too: "  ab "
    // has first 2 and last 3, length 2.
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string joinCrlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string readTextFile(const DriveC& drive, std::string_view dosPath) {
    return drive.readFile(dosPath, MAX_TEXT_FILE_BYTES);
}

}  // namespace pk7
