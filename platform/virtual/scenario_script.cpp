/*
 * Turns scenario text into a list of timed events, and reads that text from a file. parseScenario
 * works line by line: tokenize splits the line, LineParser hands out its tokens in order, and the
 * small parsers turn times, dates and numbers into values; scenarioKeyBytes supplies the bytes of
 * a named key. Each event gets an absolute virtual time, worked out from two values carried across
 * lines, the start and the previous event's time. Parsing stops at the first bad line, whose
 * number and reason go into the result.
 */
#include "platform/virtual/scenario_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/key_translation.h"
#include "platform/private/decimal_digits.h"

namespace pk7 {

namespace {

constexpr std::int64_t US_PER_SECOND = 1'000'000;
constexpr std::int64_t US_PER_DAY = 86'400 * US_PER_SECOND;
// Far enough for any scenario, small enough that sums of times never overflow.
constexpr std::int64_t MAX_OFFSET_US = 100LL * 366 * US_PER_DAY;

struct NamedKey {
    std::string_view name;
    std::string_view bytes;
};
// The arrows begin with a zero byte, so their length of 2 is spelled out; a view made from the
// bare literal would stop at that byte and be empty.
constexpr NamedKey NAMED_KEYS[] = {
    {.name = "Esc", .bytes = "\x1b"},
    {.name = "Enter", .bytes = "\r"},
    {.name = "Tab", .bytes = "\t"},
    {.name = "Backspace", .bytes = "\b"},
    {.name = "Space", .bytes = " "},
    {.name = "Up", .bytes = {"\0\x48", 2}},
    {.name = "Down", .bytes = {"\0\x50", 2}},
    {.name = "Left", .bytes = {"\0\x4b", 2}},
    {.name = "Right", .bytes = {"\0\x4d", 2}},
};

bool equalsCaseBlind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Carriage return counts as space, which lets files with CRLF line ends parse; the newline is
// absent because parseScenario has already split on it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and quoted strings, stopping at a comment. The word right after
// `key` is taken as it stands, so `key #` and `key "` name those keys.
bool tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) break;
        const bool keyName =
            tokens.size() >= 1 && tokens.back().text == "key" && !tokens.back().quoted;
        // A # starts a comment only where a token would begin: shot#1.png stays one word. After
        // key it is a name once, so in key # # note the second # starts the comment.
        if (line[i] == '#' && !keyName) break;
        Token token;
        if (line[i] == '"' && !keyName) {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i >= line.size()) break;
                    char next = line[i++];
                    if (next != '"' && next != '\\') {
                        error = "unknown escape \\" + std::string(1, next) +
                                " in a quoted string (only \\\" and \\\\)";
                        return false;
                    }
                    c = next;
                }
                token.text.push_back(c);
            }
            if (!closed) {
                error = "quoted string without its closing \"";
                return false;
            }
            if (i < line.size() && !isSpace(line[i])) {
                error = "text right after a closing \"";
                return false;
            }
        } else {
            while (i < line.size() && !isSpace(line[i])) token.text.push_back(line[i++]);
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Digits alone, up to 12 of them: scenario times and codes never need more.
constexpr std::optional<std::int64_t> parseWhole(std::string_view text, std::int64_t max) {
    return parseDigits(text, 12, 0, max);
}

// "+5s", "+1.5s", "+250ms" as microseconds.
std::optional<std::int64_t> parseOffset(std::string_view text) {
    if (!text.starts_with('+')) return std::nullopt;
    text.remove_prefix(1);
    std::int64_t unitUs;
    // Tested before s, since 250ms ends in s as well; the other order would leave 250m, which is
    // no number.
    if (text.ends_with("ms")) {
        unitUs = 1000;
        text.remove_suffix(2);
    } else if (text.ends_with('s')) {
        unitUs = US_PER_SECOND;
        text.remove_suffix(1);
    } else {
        return std::nullopt;
    }
    std::string_view whole = text, fraction;
    if (auto dot = text.find('.'); dot != std::string_view::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        if (fraction.empty()) return std::nullopt;
    }
    // The limit is divided by the unit so that the product below stays within MAX_OFFSET_US; a
    // fraction adds less than one unit to it.
    auto units = parseWhole(whole, MAX_OFFSET_US / unitUs);
    if (!units) return std::nullopt;
    std::int64_t us = *units * unitUs;
    std::int64_t scale = unitUs;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        // Each digit is worth a tenth of the one before. For +1.5s, us is 1,000,000 and scale
        // drops to 100,000, so the 5 adds 500,000 and the result is 1,500,000. Seconds take six
        // decimals and milliseconds three; one more is refused, even a zero.
        scale /= 10;
        if (scale == 0) return std::nullopt;  // finer than a microsecond
        us += (c - '0') * scale;
    }
    return us;
}

bool parseNumberField(std::string_view text, std::size_t width, int& out) {
    if (text.size() != width) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// "HH:MM:SS"
bool parseTimeOfDay(std::string_view text, CivilDateTime& when) {
    // The length test comes first because the indexing relies on it. On a bad field the earlier
    // ones are already stored, so the caller can use the result only after true.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    return parseNumberField(text.substr(0, 2), 2, when.hour) &&
           parseNumberField(text.substr(3, 2), 2, when.minute) &&
           parseNumberField(text.substr(6, 2), 2, when.second) && when.hour <= 23 &&
           when.minute <= 59 && when.second <= 59;
}

// "YYYY-MM-DD"
bool parseDate(std::string_view text, CivilDateTime& when) {
    // Checks the shape only: 2004-02-31 passes here, and callers run isValidCivil once the time is
    // known too.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    return parseNumberField(text.substr(0, 4), 4, when.year) &&
           parseNumberField(text.substr(5, 2), 2, when.month) &&
           parseNumberField(text.substr(8, 2), 2, when.day);
}

// Walks the tokens of one line. It refers to the caller's vector, which must outlive it and stay
// unchanged, as take returns pointers into it; past the last token take gives null.
struct LineParser {
    const std::vector<Token>& tokens;
    std::size_t next = 0;
    std::string error;

    bool more() const { return next < tokens.size(); }
    const Token* take() { return more() ? &tokens[next++] : nullptr; }
    bool fail(std::string reason) {
        if (error.empty()) error = std::move(reason);
        return false;
    }
    // Takes the next token as a number from 0 to max, both included. Quoted digits are refused,
    // and the reason is left in error for the caller to report.
    bool coordinate(std::string_view what, int max, int& out) {
        const Token* t = take();
        if (!t) return fail("missing " + std::string(what));
        auto value = parseWhole(t->text, max);
        if (!value || t->quoted)
            return fail(std::string(what) + " must be a whole number from 0 to " +
                        std::to_string(max) + ", not '" + t->text + "'");
        out = static_cast<int>(*value);
        return true;
    }
};

}  // namespace

// Tries the fixed names, then F1 to F10, Alt and Ctrl with a letter, and last a single character.
// A name that fits none gives an empty string, which parseScenario reports as an unknown key.
std::string scenarioKeyBytes(std::string_view name) {
    for (const auto& key : NAMED_KEYS)
        if (equalsCaseBlind(key.name, name)) return std::string(key.bytes);
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        // F1 adds 0 to SCAN_F1 and F10 adds 9. The test on name[1] refuses a leading zero such as
        // F05; a lone F is too short for this branch and is handled as a character below.
        if (auto n = parseWhole(name.substr(1), 10); n && *n >= 1 && name[1] != '0')
            return extendedKey(static_cast<std::uint8_t>(SCAN_F1 + *n - 1));
    }
    if (name.size() == 5 && (equalsCaseBlind(name.substr(0, 4), "Alt+"))) {
        if (int scan = altLetterScanCode(name[4]); scan >= 0)
            return extendedKey(static_cast<std::uint8_t>(scan));
    }
    if (name.size() == 6 && equalsCaseBlind(name.substr(0, 5), "Ctrl+")) {
        char letter = name[5];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter >= 'A' && letter <= 'Z')
            return std::string(1, static_cast<char>(letter - 'A' + 1));
    }
    // A single printable character, written in UTF-8.
    std::size_t pos = 0;
    if (!name.empty()) {
        char32_t cp = decodeUtf8(name, pos);
        if (pos == name.size() && cp > 0x20 && cp != 0x7F) {
            if (int code = unicodeToCp437(cp); code > 0x20)
                return std::string(1, static_cast<char>(code));
        }
    }
    return {};
}

// Handles one line per turn. On an error the returned result still holds the events parsed so far,
// so the caller has to look at the error before using the scenario.
ScenarioParse parseScenario(std::string_view text) {
    ScenarioParse result;
    Scenario& scenario = result.scenario;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    VirtualTimeUs start = toVirtualTime(scenario.start);
    VirtualTimeUs previous = start;
    bool sawEvent = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        const auto fail = [&](std::string reason) {
            result.errorLine = lineNumber;
            result.error = std::move(reason);
            return result;
        };
        if (line.find('\0') != std::string_view::npos) return fail("a NUL byte in the line");
        std::vector<Token> tokens;
        std::string tokenError;
        if (!tokenize(line, tokens, tokenError)) return fail(tokenError);
        if (tokens.empty()) continue;
        LineParser p{tokens, 0, {}};
        const Token& verb = *p.take();
        if (verb.text == "start" && !verb.quoted) {
            // A start line sets sawEvent as well, so a second one is refused too. Offsets already
            // resolved against the old start would otherwise be wrong.
            if (sawEvent) return fail("'start' must come before every event");
            CivilDateTime when;
            const Token* date = p.take();
            const Token* time = p.take();
            if (!date || !time || !parseDate(date->text, when) ||
                !parseTimeOfDay(time->text, when) || !isValidCivil(when))
                return fail("'start' takes a date and time such as 2004-01-31 23:50:00");
            if (p.more()) return fail("unexpected '" + p.take()->text + "' after the start time");
            scenario.start = when;
            start = previous = toVirtualTime(when);
            sawEvent = true;
            continue;
        }
        if (verb.text != "at" || verb.quoted)
            return fail("a line starts with 'start' or 'at', not '" + verb.text + "'");
        sawEvent = true;

        ScenarioEvent event;
        event.line = lineNumber;
        const Token* when = p.take();
        if (!when) return fail("'at' needs a time (+5s, +250ms, 23:55:00 or 2004-02-01 00:10:00)");
        CivilDateTime civil;
        // The forms cannot be confused: an offset begins with +, a time of day has 8 characters
        // and a date has 10. Offsets count from the start, not from the previous event, so +5s
        // after +10s is the earlier of the two.
        if (auto offset = parseOffset(when->text)) {
            event.at = start + *offset;
        } else if (parseTimeOfDay(when->text, civil)) {
            // The next occurrence of that time of day at or after the previous event.
            const VirtualTimeUs day = previous - previous % US_PER_DAY;
            const std::int64_t secondOfDay = (civil.hour * 60 + civil.minute) * 60 + civil.second;
            event.at = day + secondOfDay * US_PER_SECOND;
            // With previous at 23:50:00, 00:10:00 first lands on the same day, earlier than
            // previous, and moves to the next day, 20 minutes on. An equal time stays; a previous
            // of 23:55:00.250 sends 23:55:00 to the next day.
            if (event.at < previous) event.at += US_PER_DAY;
        } else if (parseDate(when->text, civil)) {
            const Token* time = p.take();
            if (!time || !parseTimeOfDay(time->text, civil) || !isValidCivil(civil))
                return fail("'" + when->text + "' needs a valid date and a time such as 00:10:00");
            event.at = toVirtualTime(civil);
            // Compared with the start alone, so a dated event may lie before the one written above
            // it.
            if (event.at < start)
                return fail("the time " + when->text + " " + time->text + " lies before the start");
        } else {
            return fail("'" + when->text +
                        "' is not a time (+5s, +250ms, 23:55:00 or 2004-02-01 00:10:00)");
        }

        const Token* what = p.take();
        if (!what || what->quoted) return fail("'at' needs an event after its time");
        const std::string& kind = what->text;
        if (kind == "key") {
            const Token* name = p.take();
            if (!name) return fail("'key' needs a key name or 'code N'");
            if (name->text == "code" && !name->quoted && p.more()) {
                const Token* code = p.take();
                auto value = parseWhole(code->text, 255);
                if (!value || code->quoted)
                    return fail("'key code' takes a byte from 0 to 255, not '" + code->text + "'");
                // Pushed as a byte, so code 0 works: the string then holds one zero byte and is
                // not empty.
                event.bytes.push_back(static_cast<char>(*value));
            } else {
                event.bytes = name->quoted ? std::string() : scenarioKeyBytes(name->text);
                if (event.bytes.empty()) return fail("unknown key name '" + name->text + "'");
            }
            event.kind = ScenarioEvent::Kind::Keys;
        } else if (kind == "type") {
            const Token* quoted = p.take();
            if (!quoted || !quoted->quoted)
                return fail("'type' takes a quoted text: type \"abcd\"");
            // Each UTF-8 character becomes one code page 437 byte. An empty text is accepted and
            // gives an event without bytes.
            std::size_t at = 0;
            while (at < quoted->text.size()) {
                char32_t cp = decodeUtf8(quoted->text, at);
                int code = unicodeToCp437(cp);
                if (code < 0 || cp == 0xFFFD)
                    return fail("'type' text holds a character that code page 437 lacks");
                event.bytes.push_back(static_cast<char>(code));
            }
            event.kind = ScenarioEvent::Kind::Keys;
        } else if (kind == "mouse" || kind == "click" || kind == "down") {
            // x must be read before y, as each call takes the next token; the first failure stops
            // the chain and leaves its reason in p.error.
            if (!p.coordinate("x", SCREEN_WIDTH - 1, event.x) ||
                !p.coordinate("y", SCREEN_HEIGHT - 1, event.y))
                return fail(p.error);
            if (kind == "down") {
                if (!p.coordinate("button word", 7, event.buttons)) return fail(p.error);
                event.kind = ScenarioEvent::Kind::Down;
            } else {
                event.kind =
                    kind == "mouse" ? ScenarioEvent::Kind::Mouse : ScenarioEvent::Kind::Click;
                event.buttons = kind == "click" ? 1 : 0;
            }
        } else if (kind == "screenshot") {
            const Token* path = p.take();
            if (!path || path->text.empty()) return fail("'screenshot' needs a file name");
            event.path = path->text;
            event.kind = ScenarioEvent::Kind::Screenshot;
        } else if (kind == "end") {
            event.kind = ScenarioEvent::Kind::End;
        } else {
            return fail("unknown event '" + kind + "'");
        }
        if (p.more()) return fail("unexpected '" + p.take()->text + "' at the end of the line");
        // This is the event written last, not the latest in time; a time of day on a following
        // line is resolved from it.
        previous = event.at;
        scenario.events.push_back(std::move(event));
    }
    return result;
}

// Gives the whole content, or nothing with the reason in error. Each failed read copies its reason
// before closing, since close may change errno; on success error is left as it was.
std::optional<std::string> readScenarioFile(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);  // a folder opens, and fails here
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk, so an endless source cannot fill memory: text exceeds the
        // limit by at most one buffer. A file of exactly the limit is accepted.
        if (text.size() > MAX_SCENARIO_BYTES) {
            error = "larger than " + std::to_string(MAX_SCENARIO_BYTES) + " bytes";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace pk7
