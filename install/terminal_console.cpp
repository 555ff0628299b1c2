/*
 * Gives the installer a PC-style text console on a terminal: colours and cursor moves become ANSI
 * sequences, code page 437 text becomes UTF-8, and keys come back as PC codes. Raw mode lasts for
 * a single key read, with the mode found before it kept in savedMode, where the signal handler can
 * reach it. A cursor or function key becomes two codes queued in pending_, which readConsoleKey
 * empties before it reads again. When output is no terminal, text goes out without escape
 * sequences.
 */
#include "install/terminal_console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/cp437.h"

namespace pk7 {

namespace {

// ANSI colour number of each of the eight base colours of the PC palette.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// At file level because a signal handler receives nothing but the signal number.
termios savedMode;
volatile sig_atomic_t rawModeActive = 0;

// A signal during a raw read leaves the terminal as it was found, then acts as usual.
void restoreTerminalAndRaise(int signalNumber) {
    if (rawModeActive) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    static const char reset[] = "\x1b[0m";
    if (isatty(STDOUT_FILENO)) (void)!write(STDOUT_FILENO, reset, sizeof reset - 1);
    // With the default action back in place, the raised signal ends the process as that signal,
    // and the calling shell sees it so.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Holds the terminal in raw mode for its own lifetime. Only one may exist at a time: a second
// would save the raw mode as the one to go back to.
class RawMode {
  public:
    RawMode() {
        if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
        termios raw = savedMode;
        // Signal keys stay enabled, so Ctrl+C still raises SIGINT and goes through the handler.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // With ICRNL off, Enter arrives as 13, the code that the installer's prompt waits for, and
        // not as a line feed.
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IXON);
        // A read blocks until one byte is there; time limits are left to inputWithin.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP})
            previous_[count_++] = std::signal(s, restoreTerminalAndRaise);
        // Set before the mode changes, so a signal arriving right after the switch still finds the
        // flag and restores the terminal.
        rawModeActive = 1;
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawMode() {
        // The terminal goes back first, while the handlers are still in place to cover a signal at
        // this point.
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
        rawModeActive = 0;
        int i = 0;
        for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) std::signal(s, previous_[i++]);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

  private:
    bool active_ = false;
    void (*previous_[4])(int) = {};
    int count_ = 0;
};

bool inputWithin(int milliseconds) {
    pollfd descriptor{STDIN_FILENO, POLLIN, 0};
    // Also true when the input has closed, in which case the read that follows reports the end.
    return poll(&descriptor, 1, milliseconds) > 0;
}

}  // namespace

TerminalConsole::TerminalConsole()
    : outputIsTerminal_(isatty(STDOUT_FILENO) == 1), inputIsTerminal_(isatty(STDIN_FILENO) == 1) {}

TerminalConsole::~TerminalConsole() {
    // The observer's shell gets its own colours back; the text stays on the screen.
    if (outputIsTerminal_) emit("\x1b[0m");
}

void TerminalConsole::emit(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            // A write may take only part of the bytes or be interrupted by a signal, and the loop
            // goes on with the rest; on another error the remaining text is dropped.
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TerminalConsole::applyColours() {
    if (!outputIsTerminal_) return;
    const int fg = foreground_ & 15;
    // Colours 8 to 15 are the bright forms of 0 to 7. Yellow 14 gives 90 + 3 = 93, and blue 1 as
    // background gives 40 + 4 = 44.
    const int fgCode = (fg < 8 ? 30 : 90) + ANSI_OF_PC[fg & 7];
    const int bgCode = 40 + ANSI_OF_PC[background_ & 7];
    emit("\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m");
}

void TerminalConsole::setTextColor(int colour) {
    foreground_ = colour & 15;
    applyColours();
}

void TerminalConsole::setTextBackground(int colour) {
    background_ = colour & 7;
    applyColours();
}

void TerminalConsole::clearConsole() {
    column_ = 1;
    if (!outputIsTerminal_) return;
    // The colours go out before the erase, because many terminals fill the cleared cells with the
    // current background.
    applyColours();
    emit("\x1b[2J\x1b[H");
}

void TerminalConsole::moveConsoleCursor(int column, int row) {
    column_ = column < 1 ? 1 : column > 80 ? 80 : column;
    row = row < 1 ? 1 : row > 25 ? 25 : row;
    if (!outputIsTerminal_) return;
    // ANSI takes the row first: column 13, row 10 is sent as "10;13".
    emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column_) + "H");
}

void TerminalConsole::writeConsoleLine(std::string_view cp437Text) {
    std::string out;
    for (char ch : cp437Text) {
        // The wrap is done here and not left to the terminal, whose window may be wider than 80. A
        // line of 84 characters from column 1 fills one row and puts 4 on the next, so it takes
        // two rows.
        if (outputIsTerminal_ && column_ > 80) {
            out += "\r\n";
            column_ = 1;
        }
        out += cp437ToUtf8(std::string_view(&ch, 1));
        ++column_;
    }
    out += outputIsTerminal_ ? "\r\n" : "\n";
    column_ = 1;
    emit(out);
}

std::uint8_t TerminalConsole::readInputByte(bool& ended) {
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        // End of input and a read error are treated alike; the returned 0 has no meaning once
        // ended is set.
        ended = true;
        return 0;
    }
}

// After an Esc byte with more bytes right behind it: a cursor or function key sequence, given
// as 0 and its BIOS scan code; an unknown sequence is dropped.
void TerminalConsole::translateEscapeSequence() {
    bool ended = false;
    std::string sequence;
    while (inputWithin(5)) {
        std::uint8_t b = readInputByte(ended);
        if (ended) break;
        sequence.push_back(static_cast<char>(b));
        // The minimum of two bytes keeps the "O" of "OP" from ending the sequence, as it is itself
        // a letter.
        if (sequence.size() >= 2 && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '~'))
            break;
    }
    struct Mapping {
        std::string_view sequence;
        std::uint8_t scanCode;
    };
    static constexpr Mapping KEYS[] = {
        {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"OP", 59},
        {"OQ", 60},   {"OR", 61},   {"OS", 62},   {"[15~", 63}, {"[17~", 64},
        {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},
    };
    for (const auto& key : KEYS) {
        if (sequence == key.sequence) {
            pending_.push_back(0);
            pending_.push_back(key.scanCode);
            return;
        }
    }
    // Alt+letter arrives as Esc and the letter; its scan code is not needed by the installer.
}

std::uint8_t TerminalConsole::readConsoleKey() {
    // The second half of a cursor or function key is handed out here, without a new read.
    if (!pending_.empty()) {
        std::uint8_t key = pending_.front();
        pending_.pop_front();
        return key;
    }
    std::optional<RawMode> raw;
    if (inputIsTerminal_) raw.emplace();
    for (;;) {
        bool ended = false;
        std::uint8_t byte = readInputByte(ended);
        // Closed input answers as Esc, so the installer's prompt cancels instead of waiting
        // forever.
        if (ended) return 27;
        // An Esc with nothing behind it within 30 milliseconds is the key itself and is returned
        // as 27.
        if (byte == 27 && inputIsTerminal_ && inputWithin(30)) {
            translateEscapeSequence();
            // Nothing queued means the sequence was unknown, so the wait for a key goes on.
            if (pending_.empty()) continue;
            std::uint8_t key = pending_.front();
            pending_.pop_front();
            return key;
        }
        // Piped input ends its lines with a line feed, which stands for Enter here.
        if (byte == '\n' && !inputIsTerminal_) return 13;
        if (byte >= 0xC0) {
            // A UTF-8 character typed on the terminal becomes its code page 437 code.
            std::string sequence(1, static_cast<char>(byte));
            // The first byte tells how many follow: "é" is C3 A9, and C3 lies below E0, so one
            // more is read.
            const int extra = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
            for (int i = 0; i < extra && !ended; ++i)
                sequence.push_back(static_cast<char>(readInputByte(ended)));
            std::string code = utf8ToCp437(sequence);
            return code.empty() ? '?' : static_cast<std::uint8_t>(code[0]);
        }
        return byte;
    }
}

}  // namespace pk7
