/*
 * Turns calendar dates into microsecond counts and back, and builds on that a PC whose time moves
 * only when its parts spend it. Keyboard and mouse calls charge the shared clock first or while
 * waiting, then hand out the scheduled events whose time has come. Events stay sorted by time, so
 * looking at the front of a queue is enough. A key wait that nothing can end throws PowerOff. The
 * console keeps its own cursor and colours, and the VirtualPc constructor wires the parts into one
 * machine.
 */
#include "platform/virtual/virtual_pc.h"

#include <algorithm>
#include <ostream>

#include "platform/cp437.h"

namespace pk7 {

namespace {

constexpr std::int64_t US_PER_DAY = 86'400'000'000;

// Days since 0001-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int y, int m, int d) {
    // Years run from March here, so a leap day falls last and needs no special case. 2004-02-29
    // becomes year 2003, day 365 of that year, and the result is 731639.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719162 days separate 0001-01-01 from 1970-01-01; the algorithm counts from 1970.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 719162;
}

void civilFromDays(std::int64_t days, int& y, int& m, int& d) {
    std::int64_t z = days - 719162 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365, or the last day of a leap year would spill
    // into the next. Day 1460 of an era gives 1459 / 365 = 3, and from there 29 February.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

VirtualTimeUs toVirtualTime(const CivilDateTime& w) {
    return daysFromCivil(w.year, w.month, w.day) * US_PER_DAY +
           ((std::int64_t{w.hour} * 60 + w.minute) * 60 + w.second) * 1'000'000;
}

CivilDateTime toCivil(VirtualTimeUs time) {
    CivilDateTime w;
    // Division truncates toward zero, so the split into day and time of day holds only for times
    // from 0001-01-01 onwards.
    std::int64_t days = time / US_PER_DAY;
    std::int64_t rest = time % US_PER_DAY;
    civilFromDays(days, w.year, w.month, w.day);
    std::int64_t seconds = rest / 1'000'000;
    w.hour = static_cast<int>(seconds / 3600);
    w.minute = static_cast<int>(seconds / 60 % 60);
    w.second = static_cast<int>(seconds % 60);
    return w;
}

int dayOfWeek(VirtualTimeUs time) {
    // 0001-01-01 was a Monday.
    return static_cast<int>((time / US_PER_DAY + 1) % 7);
}

bool isValidCivil(const CivilDateTime& w) {
    if (w.year < 1 || w.year > 9999 || w.month < 1 || w.month > 12 || w.day < 1) return false;
    if (w.hour < 0 || w.hour > 23 || w.minute < 0 || w.minute > 59 || w.second < 0 || w.second > 59)
        return false;
    // A day past the month's end rolls over in the round trip: 30 February 2003 comes back as 2
    // March and is refused. The year needs no comparison, since a matching day is at most 31.
    CivilDateTime back = toCivil(toVirtualTime(w));
    return back.day == w.day && back.month == w.month;
}

TimeOfDay VirtualClock::getTime() {
    CivilDateTime w = toCivil(now_);
    int hundredths = static_cast<int>(now_ % 1'000'000 / 10'000);
    return {w.hour, w.minute, w.second, hundredths};
}

CalendarDate VirtualClock::getDate() {
    CivilDateTime w = toCivil(now_);
    return {w.year, w.month, w.day, dayOfWeek(now_)};
}

void VirtualClock::spendUs(std::int64_t microseconds) {
    // Zero or negative amounts do nothing, so waiting for a moment already past returns at once
    // and leaves the clock alone.
    if (microseconds <= 0) return;
    now_ += microseconds;
    if (onAdvance) onAdvance(now_);
}

void VirtualInput::scheduleKeys(VirtualTimeUs at, std::string bytes) {
    keyEvents_.push_back({at, std::move(bytes)});
    // A stable sort keeps events of equal time in the order they were scheduled.
    std::stable_sort(keyEvents_.begin(), keyEvents_.end(),
                     [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
}

void VirtualInput::scheduleMouse(VirtualTimeUs at, MouseEventKind kind, int x, int y, int buttons) {
    mouseEvents_.push_back({at, kind, x, y, buttons});
    std::stable_sort(mouseEvents_.begin(), mouseEvents_.end(),
                     [](const MouseEvent& a, const MouseEvent& b) { return a.at < b.at; });
}

bool VirtualInput::exhausted() const {
    return keyEvents_.empty() && mouseEvents_.empty() && typed_.empty();
}

void VirtualInput::takeDueKeys() {
    while (!keyEvents_.empty() && keyEvents_.front().at <= clock_.now()) {
        // An event's bytes all become typed together, so the 0 and scan code of an extended key
        // stay adjacent.
        for (char c : keyEvents_.front().bytes) typed_.push_back(static_cast<std::uint8_t>(c));
        keyEvents_.pop_front();
    }
}

bool VirtualInput::keyPressed() {
    // Time is spent even when no key is found; otherwise a loop polling for a key would never
    // reach the next event.
    clock_.spendUs(INPUT_POLL_US);
    takeDueKeys();
    return !typed_.empty();
}

std::uint8_t VirtualInput::readKey() {
    for (;;) {
        takeDueKeys();
        if (!typed_.empty()) {
            std::uint8_t key = typed_.front();
            typed_.pop_front();
            return key;
        }
        // Nothing typed yet: as many 10 us looks as it takes to reach the next key event or
        // the next clock event, in one step.
        VirtualTimeUs target = std::min(
            keyEvents_.empty() ? VirtualClock::NO_WAKE : keyEvents_.front().at, clock_.wakeAt);
        if (target == VirtualClock::NO_WAKE) throw PowerOff{3};
        std::int64_t gap = target - clock_.now();
        // Rounds up to whole polls: a gap of 25 us takes 3 looks, or 30 us. A target already
        // reached still costs one look, so the loop cannot stall with the clock standing still.
        std::int64_t looks = gap <= INPUT_POLL_US ? 1 : (gap + INPUT_POLL_US - 1) / INPUT_POLL_US;
        clock_.spendUs(looks * INPUT_POLL_US);
    }
}

MouseReading VirtualInput::read() {
    clock_.spendUs(INPUT_POLL_US);
    // A click shows its button for exactly one read, so events are applied one click at a time.
    bool clickPending = false;
    while (!mouseEvents_.empty() && mouseEvents_.front().at <= clock_.now()) {
        MouseEvent e = mouseEvents_.front();
        mouseEvents_.pop_front();
        state_.x = e.x;
        state_.y = e.y;
        if (e.kind == MouseEventKind::Click) {
            state_.buttons = 1;
            clickPending = true;
            // Later events stay queued for the next read, even if already due; otherwise a
            // following move would hide the click. Moves due before it are merged, the last
            // position winning.
            break;
        }
        // Held buttons stay in the state across reads until another mouse event replaces them.
        state_.buttons = e.kind == MouseEventKind::Hold ? e.buttons : 0;
    }
    MouseReading reading = state_;
    // Cleared only after the reading was copied, so this caller sees the button and the next read
    // does not, unless a new event presses it.
    if (clickPending) state_.buttons = 0;
    return reading;
}

void VirtualInput::moveTo(int x, int y) {
    state_.x = x;
    state_.y = y;
}

int RecordingSpeaker::beepCount() const {
    return static_cast<int>(
        std::count_if(tones.begin(), tones.end(), [](const Tone& t) { return t.hertz == 1000; }));
}

void MemoryConsole::clearConsole() {
    for (auto& c : cells_) c = {' ', fg_, bg_};
    column_ = 1;
    row_ = 1;
}

void MemoryConsole::moveConsoleCursor(int column, int row) {
    column_ = std::clamp(column, 1, 80);
    row_ = std::clamp(row, 1, 25);
}

void MemoryConsole::scroll() {
    // Copying forward is sound although the ranges overlap, because the destination lies before
    // the source. The cursor is left to the caller.
    std::copy(cells_ + 80, cells_ + 80 * 25, cells_);
    for (int i = 0; i < 80; ++i) cells_[80 * 24 + i] = {' ', fg_, bg_};
}

void MemoryConsole::writeConsoleLine(std::string_view text) {
    if (echo) *echo << cp437ToUtf8(text) << '\n' << std::flush;
    for (char ch : text) {
        // The wrap waits for a further character, so a text of exactly 80 fills one row without
        // leaving a blank one below; the 81st starts the next row.
        if (column_ > 80) {
            column_ = 1;
            if (++row_ > 25) {
                scroll();
                row_ = 25;
            }
        }
        cells_[(row_ - 1) * 80 + (column_ - 1)] = {ch, fg_, bg_};
        ++column_;
    }
    column_ = 1;
    if (++row_ > 25) {
        scroll();
        row_ = 25;
    }
}

std::uint8_t MemoryConsole::readConsoleKey() {
    // Queued keys go first, and the keyboard is asked only once they run out. With neither, no key
    // can come, so the PC switches off.
    if (keys.empty() && keySource) return keySource->readKey();
    if (keys.empty()) throw PowerOff{3};
    std::uint8_t key = keys.front();
    keys.pop_front();
    return key;
}

std::string MemoryConsole::rowText(int row) const {
    std::string text;
    for (int c = 1; c <= 80; ++c) text.push_back(cell(c, row).ch);
    return text;
}

VirtualPc::VirtualPc(std::filesystem::path driveC, CivilDateTime start)
    : clock(toVirtualTime(start)), input(clock), speaker(clock), drive(std::move(driveC)) {
    // The machine points at members of this same object, so it must not be used after the
    // VirtualPc is gone or through a copy meant to stand alone.
    machine.display = &display;
    machine.mouse = &input;
    machine.keyboard = &input;
    machine.speaker = &speaker;
    machine.clock = &clock;
    machine.console = &console;
    machine.drive = &drive;
    machine.ports = &ports;
    drive.setDurable(false);
}

}  // namespace pk7
