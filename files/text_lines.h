// Reading the station's text files the way they have always been read: line by line, a line
// ended by CR LF (a lone LF or CR from a hand edit counts too), a text read cut at 255
// characters, and reading past the end giving empty texts and zeros rather than errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pk7 {

class DriveC;

inline constexpr std::size_t MAX_TEXT_LENGTH = 255;

// The most a station text file may hold. The longest, the ten-minute file, has 144 lines the
// reader cuts at 255 characters (37 KB); anything larger is not one of them.
inline constexpr std::size_t MAX_TEXT_FILE_BYTES = 64 * 1024;

// A station text file of drive C, refused (IoFailure 30) when larger than MAX_TEXT_FILE_BYTES.
std::string readTextFile(const DriveC& drive, std::string_view dosPath);

class TextReader {
  public:
    // `dosPath` names the file in the I/O error report of a malformed number.
    TextReader(std::string content, std::string dosPath);

    bool atEnd() const { return pos_ >= content_.size(); }
    // The rest of the current line, at most 255 characters; stays on the line.
    std::string readText();
    // Skips the rest of the current line and its line end; nothing at the end of the file.
    void nextLine();
    // readText, then nextLine.
    std::string readLine();
    // Skips blanks and line ends, then takes the characters up to the next blank or line end.
    // 0 at the end of the file; IoFailure 106 when the text is no number or does not fit.
    std::int16_t readInteger();
    double readReal();

  private:
    std::string readToken();
    bool atLineEnd() const;

    std::string content_;
    std::string dosPath_;
    std::size_t pos_ = 0;
};

// Every line of `content` until the end of the file, each cut at 255 characters. A final line
// end closes the last line (it does not open an empty one).
std::vector<std::string> readAllLines(std::string_view content);

// The first `count` lines of `content`; lines past the end of the file are empty.
std::vector<std::string> readLines(std::string_view content, std::size_t count);

// A decimal integer such as a count: leading spaces skipped, an optional sign, digits to the
// end of the text. Anything else, or a value beyond a signed 16-bit integer, gives 0.
std::int16_t decimalOrZero(std::string_view text);

// The text after the first ";" of a line, or the whole line when it has none.
std::string_view afterSeparator(std::string_view line);

// The text without the spaces that pad it on either side (the observer file's fields).
std::string withoutPadding(std::string_view text);

// Lines joined, each followed by CR LF.
std::string joinCrlf(const std::vector<std::string>& lines);

}  // namespace pk7
