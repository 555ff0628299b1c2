#include "platform/live/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"
#include "platform/key_translation.h"

namespace pk7 {

struct TerminalConsole::Saved {
    termios mode;
};

namespace {

// Palette number (0-7) to the ANSI colour of the same look: the orders differ.
constexpr int ANSI_OF_PALETTE[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct EscapeKey {
    std::string_view sequence;  // after ESC
    std::uint8_t scanCode;
};
constexpr EscapeKey ESCAPE_KEYS[] = {
    {.sequence = "[A", .scanCode = SCAN_UP},       {.sequence = "[B", .scanCode = SCAN_DOWN},
    {.sequence = "[C", .scanCode = SCAN_RIGHT},    {.sequence = "[D", .scanCode = SCAN_LEFT},
    {.sequence = "[H", .scanCode = SCAN_HOME},     {.sequence = "[F", .scanCode = SCAN_END},
    {.sequence = "OA", .scanCode = SCAN_UP},       {.sequence = "OB", .scanCode = SCAN_DOWN},
    {.sequence = "OC", .scanCode = SCAN_RIGHT},    {.sequence = "OD", .scanCode = SCAN_LEFT},
    {.sequence = "OH", .scanCode = SCAN_HOME},     {.sequence = "OF", .scanCode = SCAN_END},
    {.sequence = "[1~", .scanCode = SCAN_HOME},    {.sequence = "[4~", .scanCode = SCAN_END},
    {.sequence = "[2~", .scanCode = SCAN_INSERT},  {.sequence = "[3~", .scanCode = SCAN_DELETE},
    {.sequence = "[5~", .scanCode = SCAN_PAGE_UP}, {.sequence = "[6~", .scanCode = SCAN_PAGE_DOWN},
    {.sequence = "OP", .scanCode = SCAN_F1},       {.sequence = "OQ", .scanCode = SCAN_F1 + 1},
    {.sequence = "OR", .scanCode = SCAN_F1 + 2},   {.sequence = "OS", .scanCode = SCAN_F1 + 3},
    {.sequence = "[11~", .scanCode = SCAN_F1},     {.sequence = "[12~", .scanCode = SCAN_F1 + 1},
    {.sequence = "[13~", .scanCode = SCAN_F1 + 2}, {.sequence = "[14~", .scanCode = SCAN_F1 + 3},
    {.sequence = "[15~", .scanCode = SCAN_F1 + 4}, {.sequence = "[17~", .scanCode = SCAN_F1 + 5},
    {.sequence = "[18~", .scanCode = SCAN_F1 + 6}, {.sequence = "[19~", .scanCode = SCAN_F1 + 7},
    {.sequence = "[20~", .scanCode = SCAN_F1 + 8}, {.sequence = "[21~", .scanCode = SCAN_F1 + 9},
};

}  // namespace

TerminalConsole::TerminalConsole(int outputFd, int inputFd, Style style)
    : out_(outputFd),
      in_(inputFd),
      ansi_(style == Style::Ansi || (style == Style::Detect && ::isatty(outputFd) == 1)) {
    winsize size{};
    if (::ioctl(outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows_ = size.ws_row;
    installQuitSignalHandlers();
}

TerminalConsole::~TerminalConsole() {
    if (ansi_) emit("\x1b[0m");
    if (saved_) {
        ::tcsetattr(in_, TCSAFLUSH, &saved_->mode);
        delete saved_;
    }
}

void TerminalConsole::emit(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(out_, bytes.data(), bytes.size());
        // A write blocked by a stopped terminal and interrupted by a quit gives up: the files
        // that the shutdown writes after the farewell come first.
        if (n <= 0) return;  // a terminal that went away takes nothing more
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string TerminalConsole::colours() const {
    const int fg = (foreground_ < 8 ? 30 : 90) + ANSI_OF_PALETTE[foreground_ & 7];
    const int bg = 40 + ANSI_OF_PALETTE[background_ & 7];
    return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

void TerminalConsole::clearConsole() {
    column_ = 1;
    row_ = 1;
    if (ansi_) emit(colours() + "\x1b[2J\x1b[H");
}

void TerminalConsole::moveConsoleCursor(int column, int row) {
    column = std::clamp(column, 1, 80);
    row = std::clamp(row, 1, 25);
    column_ = column;
    row_ = row;
    if (ansi_) emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TerminalConsole::writeConsoleLine(std::string_view text) {
    // The console is 80 columns wide whatever the terminal's width: longer text goes on.
    std::string out = ansi_ ? colours() : std::string();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (column_ > 80) endLine(out);
        out += cp437ToUtf8(text.substr(i, 1));
        ++column_;
    }
    endLine(out);
    emit(out);
}

void TerminalConsole::endLine(std::string& out) {
    if (!ansi_) {
        out += '\n';
    } else {
        // A PC's text screen keeps the colours in force to the end of the row and in a row that
        // scrolls in; many terminals fill both with their default background instead. A full
        // row is left alone: an erase there would take its last character on some terminals.
        if (column_ <= 80) out += "\x1b[K";
        out += "\r\n";
        if (row_ >= rows_) out += "\x1b[K";
    }
    row_ = std::min(row_ + 1, rows_);
    column_ = 1;
}

void TerminalConsole::enterRawMode() {
    if (rawMode_) return;
    rawMode_ = true;
    termios mode;
    if (::isatty(in_) != 1 || ::tcgetattr(in_, &mode) != 0) return;
    saved_ = new Saved{mode};
    // Keys one at a time, unechoed, Enter as CR; Ctrl+C still signals.
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    // Keys typed before the first read stay waiting, as in a PC's keyboard buffer.
    ::tcsetattr(in_, TCSADRAIN, &mode);
}

int TerminalConsole::readByte(int timeoutMs) {
    if (inputEnded_) return -2;
    if (!waitReadableOrQuit(in_, deadlineAfterMs(timeoutMs))) return -1;
    unsigned char byte;
    ssize_t n = ::read(in_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    inputEnded_ = true;
    return -2;
}

std::uint8_t TerminalConsole::readConsoleKey() {
    enterRawMode();
    for (;;) {
        if (!pending_.empty()) {
            std::uint8_t key = pending_.front();
            pending_.pop_front();
            return key;
        }
        if (quits_.take()) return 27;
        // One wait for a key, which a quit signal on any thread ends.
        int byte = readByte(-1);
        if (byte == -2) return 27;
        if (byte < 0) continue;
        if (byte == 0x1b) {
            // A lone Esc, or the start of a key's escape sequence (which follows at once).
            std::string sequence;
            for (int next; sequence.size() < 6 && (next = readByte(30)) >= 0;) {
                sequence.push_back(static_cast<char>(next));
                if (sequence.size() >= 2 && next >= 0x40 && next <= 0x7e) break;
            }
            if (sequence.empty()) return 27;
            for (const auto& key : ESCAPE_KEYS) {
                if (key.sequence == sequence) {
                    pending_.push_back(key.scanCode);
                    return 0;
                }
            }
            continue;  // a sequence of a key the PC does not have
        }
        if (byte == 0x7f) return 8;  // terminals send DEL for Backspace
        if (byte == '\n') return 13;
        if (byte < 0x80) return static_cast<std::uint8_t>(byte);
        // A UTF-8 character: its code page 437 code, or nothing.
        std::string utf8(1, static_cast<char>(byte));
        const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        for (int k = 0; k < extra; ++k) {
            int next = readByte(30);
            if (next < 0) break;
            utf8.push_back(static_cast<char>(next));
        }
        std::string code = translateTypedText(utf8);
        if (!code.empty()) return static_cast<std::uint8_t>(code[0]);
    }
}

}  // namespace pk7
