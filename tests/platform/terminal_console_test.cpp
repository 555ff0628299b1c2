#include "platform/live/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/cp437.h"

namespace pk7 {
namespace {

// A pipe whose far end the test reads or writes.
struct Pipe {
    int fds[2];
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    std::string drain() {
        ::close(fds[1]);
        fds[1] = -1;
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }
    void feed(std::string_view bytes) {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

TEST(TerminalConsole, PlainOutputIsUtf8LinesWithoutEscapes) {
    Pipe out;
    {
        TerminalConsole console(out.fds[1], -1);  // a pipe: no terminal, plain text
        EXPECT_FALSE(console.ansi());
        console.setTextColor(14);
        console.setTextBackground(1);
        console.clearConsole();
        console.moveConsoleCursor(5, 5);
        console.writeConsoleLine("Caf\x82 20\xF8");
        console.writeConsoleLine("");
    }
    EXPECT_EQ(out.drain(), "Caf\xC3\xA9 20\xC2\xB0\n\n");
}

TEST(TerminalConsole, AnsiOutputSetsColoursAndMovesTheCursor) {
    Pipe out;
    {
        TerminalConsole console(out.fds[1], -1, TerminalConsole::Style::Ansi);
        console.setTextColor(14);      // yellow: bright ANSI yellow
        console.setTextBackground(1);  // blue: ANSI 4
        console.clearConsole();
        console.moveConsoleCursor(5, 7);
        console.writeConsoleLine("BY");
        console.moveConsoleCursor(0, 99);  // clamped to the 80x25 screen
        console.setTextColor(4);           // red: ANSI 1
        console.writeConsoleLine("x");
    }
    EXPECT_EQ(out.drain(),
              "\x1b[0;93;44m\x1b[2J\x1b[H"
              "\x1b[7;5H\x1b[0;93;44mBY\x1b[K\r\n"
              "\x1b[25;1H\x1b[0;31;44mx\x1b[K\r\n\x1b[K"
              "\x1b[0m");
}

// Each line end erases the rest of its row in the colours in force (a full row is left whole),
// and a line end on the bottom row erases the row it scrolls in too: whatever the terminal fills
// those cells with, they take the console's background.
TEST(TerminalConsole, LineEndsEraseTheRestOfTheRowAndTheRowScrolledIn) {
    const struct {
        const char* name;
        int column, row;
        std::string text;
        std::string expected;  // after the cursor move and the colours
    } cases[] = {
        {"short line", 5, 7, "BY", "BY\x1b[K\r\n"},
        {"a full row", 1, 3, std::string(80, 'x'), std::string(80, 'x') + "\r\n"},
        {"past the row's end", 75, 1, "0123456789", "012345\r\n6789\x1b[K\r\n"},
        {"on the bottom row", 1, 25, "x", "x\x1b[K\r\n\x1b[K"},
        {"wrapping into the bottom row", 1, 24, std::string(84, ' '),
         std::string(80, ' ') + "\r\n" + std::string(4, ' ') + "\x1b[K\r\n\x1b[K"},
        {"empty", 1, 2, "", "\x1b[K\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe out;
        {
            TerminalConsole console(out.fds[1], -1, TerminalConsole::Style::Ansi);
            console.setTextBackground(1);
            console.moveConsoleCursor(c.column, c.row);
            console.writeConsoleLine(c.text);
        }
        const std::string prefix =
            "\x1b[" + std::to_string(c.row) + ";" + std::to_string(c.column) + "H\x1b[0;37;44m";
        EXPECT_EQ(out.drain(), prefix + c.expected + "\x1b[0m");
    }
}

TEST(TerminalConsole, LongLinesContinueAfterColumn80) {
    Pipe out;
    {
        TerminalConsole console(out.fds[1], -1);
        console.moveConsoleCursor(75, 1);
        console.writeConsoleLine("0123456789");
    }
    EXPECT_EQ(out.drain(), "012345\n6789\n");
}

TEST(TerminalConsole, KeysFromTheInput) {
    Pipe in;
    in.feed(
        "a\r\n"
        "\xC3\xA9"      // é
        "\x7f"          // Backspace as terminals send it
        "\x1b[A\x1bOP"  // Up, F1
        "\x1b[21~"      // F10
        "\x1b[99~"      // a key the PC lacks: dropped
        "\xE2\x82\xAC"  // € is not in code page 437: dropped
        "z");
    in.closeWriter();
    TerminalConsole console(-1, in.fds[0]);
    const int expected[] = {'a', 13, 13, 130, 8, 0, 72, 0, 59, 0, 68, 'z', 27, 27};
    for (int key : expected) EXPECT_EQ(console.readConsoleKey(), key);
}

TEST(TerminalConsole, ALoneEscIsEscAndAQuitSignalGivesEsc) {
    Pipe in;
    in.feed("\x1b");
    TerminalConsole console(-1, in.fds[0]);
    EXPECT_EQ(console.readConsoleKey(), 27);
    ::raise(SIGTERM);  // counted by the handler, not fatal
    EXPECT_EQ(console.readConsoleKey(), 27);
    in.feed("q");
    EXPECT_EQ(console.readConsoleKey(), 'q');
}

// A terminal that takes nothing more (a stopped terminal, a full pipe) must not keep the
// program from its shutdown: a quit signal ends the blocked write instead of restarting it.
TEST(TerminalConsole, AQuitSignalEndsAWriteBlockedOnAFullTerminal) {
    Pipe out;
    const int flags = ::fcntl(out.fds[1], F_GETFL);
    ::fcntl(out.fds[1], F_SETFL, flags | O_NONBLOCK);
    const std::string fill(4096, 'x');
    while (::write(out.fds[1], fill.data(), fill.size()) > 0) {
    }
    ::fcntl(out.fds[1], F_SETFL, flags);

    std::promise<void> written;
    std::future<void> done = written.get_future();
    std::atomic<pthread_t> writer{};
    std::atomic<bool> started{false};
    std::thread thread([&] {
        TerminalConsole console(out.fds[1], -1);
        writer = ::pthread_self();
        started = true;
        console.writeConsoleLine("BY from PELKOR V 7.1 DOS !");
        written.set_value();
    });
    while (!started) std::this_thread::yield();
    // Signals until the write gives up: one may land before the thread is inside write().
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ::pthread_kill(writer, SIGTERM);
        ended = done.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
    }
    if (!ended) out.drain();  // let the thread finish, to fail instead of hanging
    thread.join();
    EXPECT_TRUE(ended);
}

TEST(TerminalConsole, RawModeLastsUntilTheConsoleEnds) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    {
        TerminalConsole console(slave, slave);
        EXPECT_TRUE(console.ansi());
        ASSERT_EQ(::write(master, "\r", 1), 1);  // Enter, as a terminal sends it
        EXPECT_EQ(console.readConsoleKey(), 13);
        termios raw{};
        ASSERT_EQ(::tcgetattr(slave, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl+C still signals
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(master);
    ::close(slave);
}

}  // namespace
}  // namespace pk7
