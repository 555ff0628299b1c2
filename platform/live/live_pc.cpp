/*
 * Runs the emulated PC in real time on the host's clock, window and signals. LivePc builds the
 * parts in order of dependence and hands the machine plain pointers to them. The program's reads
 * of keys or mouse go through LiveInput, which pumps the window and gathers its keys and the quit
 * requests into one queue. LiveClock's pauses pump the same window through callbacks. Clock and
 * input share the count of quit signals, so that a signal already turned into a key does not also
 * cut a wait short.
 */
#include "platform/live/live_pc.h"

#include <time.h>

#include <iostream>
#include <stdexcept>

#include "platform/key_translation.h"
#include "platform/live/sdl_window.h"
#include "platform/live/terminal_console.h"
#include "platform/private/steady_sleep.h"

namespace pk7 {

namespace {

std::int64_t steadyNs() {
    return monotonicNowNs();
}

struct WallTime {
    tm fields{};
    int hundredths = 0;
};

// One reading gives both the fields and the hundredths, so they belong to the same instant:
// 987,654,321 ns gives 98 hundredths.
WallTime wallTime(ClockZone zone) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    WallTime t;
    time_t seconds = now.tv_sec;
    if (zone == ClockZone::Local) {
        localtime_r(&seconds, &t.fields);
    } else {
        gmtime_r(&seconds, &t.fields);
    }
    t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return t;
}

}  // namespace

LiveClock::LiveClock(ClockZone zone)
    : zone_(zone), startNs_(steadyNs()), quitsTaken_(quitSignalCount()) {}

TimeOfDay LiveClock::getTime() {
    WallTime t = wallTime(zone_);
    // tm_sec may be 60 in a leap second; the program gets 59 at most.
    return {t.fields.tm_hour, t.fields.tm_min, std::min(t.fields.tm_sec, 59), t.hundredths};
}

CalendarDate LiveClock::getDate() {
    WallTime t = wallTime(zone_);
    return {t.fields.tm_year + 1900, t.fields.tm_mon + 1, t.fields.tm_mday, t.fields.tm_wday};
}

// The deadline is fixed once, so time spent in the callback does not lengthen the pause; a
// negative length counts as 0.
void LiveClock::pauseMs(int milliseconds) {
    const std::int64_t deadline = steadyNs() + std::int64_t{std::max(milliseconds, 0)} * 1'000'000;
    const auto quit = [this] { return quitWaiting(); };
    if (!whileWaiting) {
        sleepUnlessStopped(deadline, quit);
        return;
    }
    // The callback runs before the deadline is tested, so even a pause of 0 pumps the window once.
    // A 40 ms pause that always wants to run soon wakes at about 16, 32 and 40 ms.
    for (;;) {
        whileWaiting();
        const std::int64_t now = steadyNs();
        if (now >= deadline) return;
        const bool soon = !wantsToRunSoon || wantsToRunSoon();
        if (!sleepUnlessStopped(soon ? std::min(deadline, now + WINDOW_PUMP_NS) : deadline, quit))
            return;
    }
}

// Each quit signal cuts one wait short at most: a phase that takes no keys must not spin.
bool LiveClock::quitWaiting() {
    // A true answer uses the signal up. With a count of 3 and 2 taken, the first call returns true
    // and notes 3; later calls return false until a fourth signal comes.
    const std::uint64_t count = quitSignalCount();
    if (count <= std::max(quitsTaken_, quitsCut_)) return false;
    quitsCut_ = count;
    return true;
}

void LiveClock::waitUntilUs(std::int64_t elapsedUs) {
    sleepUnlessStopped(startNs_ + elapsedUs * 1000, [this] { return quitWaiting(); });
}

std::int64_t LiveClock::elapsedUs() {
    return (steadyNs() - startNs_) / 1000;
}

LiveInput::LiveInput(LiveClock& clock, SdlWindow* window) : clock_(clock), window_(window) {
    installQuitSignalHandlers();
    lastPortWork_ = clock.portWork();
    clock.noteQuitsTaken(quitSignalCount());
}

void LiveInput::takeQuitRequests() {
    // Looked at after every window: the key is worked out once.
    static const std::string altX = extendedKey(static_cast<std::uint8_t>(altLetterScanCode('X')));
    // Counted before the requests are taken: a signal landing during the loop stays untaken for
    // the clock and still ends a wait. Counted afterwards, it could pass for taken with no key
    // queued.
    const std::uint64_t quits = quitSignalCount();
    while (quits_.take() || (window_ && window_->takeCloseRequest()))
        for (char c : altX) keys_.push_back(static_cast<std::uint8_t>(c));
    clock_.noteQuitsTaken(quits);
    if (window_) {
        auto& typed = window_->keys();
        keys_.insert(keys_.end(), typed.begin(), typed.end());
        typed.clear();
    }
}

void LiveInput::poll() {
    // A dialog that only polls must not burn a core; the acquisition reads the port between
    // its polls and is never slowed.
    if (clock_.portWork() != lastPortWork_) {
        // Port work starts the count again. Without it, 16 polls run freely and from the 17th on
        // each one sleeps, until port work is seen.
        lastPortWork_ = clock_.portWork();
        idlePolls_ = 0;
    } else if (++idlePolls_ > IDLE_POLLS_BEFORE_YIELD) {
        ++idleYields_;
        sleepUnlessStopped(monotonicNowNs() + std::int64_t{IDLE_YIELD_MS} * 1'000'000,
                           [this] { return quits_.pending(); });
    }
    if (window_) {
        window_->pump();
        window_->refreshIfDue();
    }
    takeQuitRequests();
}

bool LiveInput::keyPressed() {
    poll();
    return !keys_.empty();
}

// Blocks until a byte is there. Alt+X is two bytes, 0 and then 45, so it takes two calls.
std::uint8_t LiveInput::readKey() {
    for (;;) {
        if (window_) {
            window_->pump();
            window_->refreshIfDue();
        }
        takeQuitRequests();
        if (!keys_.empty()) {
            std::uint8_t key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (window_) {
            // Until input or a quit comes, or a picture drawn meanwhile is due on the screen.
            window_->waitForEvent(window_->refreshWaiting() ? 17 : -1);
        } else {
            // Headless, only a quit signal brings a key: one wait for it.
            sleepUnlessStopped(QUIT_ONLY_NS, [this] { return quits_.pending(); });
        }
    }
}

void LiveInput::show() {
    if (window_) window_->setPointerVisible(true);
}

void LiveInput::hide() {
    if (window_) window_->setPointerVisible(false);
}

// Polls as keyPressed() does, so a loop that only watches the mouse yields too, and keys typed
// meanwhile are kept.
MouseReading LiveInput::read() {
    poll();
    return window_ ? window_->readMouse() : headlessMouse_;
}

void LiveInput::moveTo(int x, int y) {
    if (window_) {
        window_->moveMouse(x, y);
    } else {
        headlessMouse_.x = x;
        headlessMouse_.y = y;
    }
}

void LiveDisplay::openGraphics() {
    if (window_) window_->show();
}

void LiveDisplay::closeGraphics() {
    if (window_) window_->hide();
}

void LiveDisplay::refresh() {
    if (window_) {
        window_->pump();
        window_->refreshIfDue();
    }
}

// The window comes first, since the clock's callbacks, the input and the display keep its plain
// pointer. Members are destroyed in reverse order, so it outlives them, and `machine`, whose gfx
// it was opened on, outlives the window.
LivePc::LivePc(const HostOptions& options, const std::filesystem::path& driveC) {
    installQuitSignalHandlers();
    if (options.showWindow.value_or(true)) {
        SdlWindow::Settings settings;
        settings.scale = options.scale.value_or(0);
        std::string error;
        window_ = SdlWindow::open(machine.gfx, settings, error);
        if (!window_) throw std::runtime_error("cannot open a window (" + error + ")");
    }
    clock_ = std::make_unique<LiveClock>(options.clock.value_or(ClockZone::Universal));
    if (window_) {
        SdlWindow* window = window_.get();
        clock_->whileWaiting = [window] {
            window->pump();
            window->refreshIfDue();
        };
        // A window on its own thread takes its events and repaints by itself: a pause wakes
        // only to hand a picture drawn before it over.
        clock_->wantsToRunSoon = [window] {
            return window->presenting() == SdlWindow::Presenting::CallingThread ||
                   window->refreshWaiting();
        };
    }
    input_ = std::make_unique<LiveInput>(*clock_, window_.get());
    display_ = std::make_unique<LiveDisplay>(window_.get());
    speaker_ = makeSdlSpeaker();
    console_ = std::make_unique<TerminalConsole>();
    drive_ = std::make_unique<DriveC>(driveC);
    ports_ = std::make_unique<SerialPorts>();
    machine.display = display_.get();
    machine.mouse = input_.get();
    machine.keyboard = input_.get();
    machine.speaker = speaker_.get();
    machine.clock = clock_.get();
    machine.console = console_.get();
    machine.drive = drive_.get();
    machine.ports = ports_.get();
    if (!window_) machine.unattendedNotices = &std::cerr;
}

// Defined here, where SdlWindow is a complete type, as its unique_ptr needs for deletion.
LivePc::~LivePc() = default;

}  // namespace pk7
