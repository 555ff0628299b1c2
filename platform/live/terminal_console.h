// The text console on the terminal the program was started from: colours and cursor through
// ANSI escapes when standard output is a terminal, plain lines of UTF-8 text otherwise. Keys
// are read from standard input, in raw mode when it is a terminal (restored at the end).
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/live/quit_signals.h"
#include "platform/services.h"

namespace pk7 {

class TerminalConsole final : public Console {
  public:
    enum class Style { Detect, Ansi, Plain };
    explicit TerminalConsole(int outputFd = 1, int inputFd = 0, Style style = Style::Detect);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void setTextColor(int colour) override { foreground_ = colour & 15; }
    void setTextBackground(int colour) override { background_ = colour & 7; }
    void clearConsole() override;
    void moveConsoleCursor(int column, int row) override;
    void writeConsoleLine(std::string_view cp437Text) override;
    // Code page 437 bytes; arrows and function keys as 0 then the scan code; a quit signal or
    // the end of the input gives Esc.
    std::uint8_t readConsoleKey() override;

    bool ansi() const { return ansi_; }

  private:
    void emit(std::string_view bytes);
    // A line end: the rest of the row and a row scrolled in at the bottom in the current colours.
    void endLine(std::string& out);
    std::string colours() const;
    void enterRawMode();
    int readByte(int timeoutMs);  // -1 nothing within the time, -2 end of input

    int out_, in_;
    bool ansi_;
    int foreground_ = 7, background_ = 0;
    int column_ = 1;
    int row_ = 1;    // where the cursor stands, as far as this console moved it
    int rows_ = 25;  // the terminal's height, when it says
    bool rawMode_ = false;
    bool inputEnded_ = false;
    struct Saved;
    Saved* saved_ = nullptr;
    std::deque<std::uint8_t> pending_;
    QuitSignalReader quits_;
};

}  // namespace pk7
