// The text console on the terminal the installer was started from: colours and cursor moves as
// ANSI escapes on a terminal (an 80-column screen, wrapped by the console itself), plain text
// otherwise. Keys come from the terminal in raw mode, one BIOS code at a time; the terminal is
// back in its own mode between reads, so the programs the installer starts see it as usual.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/services.h"

namespace pk7 {

class TerminalConsole final : public Console {
  public:
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void setTextColor(int colour) override;
    void setTextBackground(int colour) override;
    void clearConsole() override;
    void moveConsoleCursor(int column, int row) override;
    void writeConsoleLine(std::string_view cp437Text) override;
    // Esc once the input has ended, so a closed input cancels rather than waits forever.
    std::uint8_t readConsoleKey() override;

  private:
    void emit(std::string_view bytes);
    void applyColours();
    std::uint8_t readInputByte(bool& ended);
    void translateEscapeSequence();

    bool outputIsTerminal_;
    bool inputIsTerminal_;
    int foreground_ = 7;
    int background_ = 0;
    int column_ = 1;
    std::deque<std::uint8_t> pending_;
};

}  // namespace pk7
