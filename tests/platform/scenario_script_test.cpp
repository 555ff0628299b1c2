/*
 * Feeds whole scenario scripts, written as string literals, to parseScenario and compares the
 * result with expected events or with the line number and reason of a refusal. Expected times come
 * from at() and expected key bytes from bytes(), so the checks compare plain integers and strings.
 * Key names are also looked up directly through scenarioKeyBytes, without a script around them.
 * The last test joins grammar pieces at random and checks only properties that must hold for
 * whatever text results.
 */
#include "platform/virtual/scenario_script.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pk7 {
namespace {

using Kind = ScenarioEvent::Kind;

// Turns a calendar time into the microsecond scale of the events, so offsets can be added as plain
// integers: at(2004, 1, 5, 14, 0, 0) + 250'000 is a quarter of a second past 14:00.
VirtualTimeUs at(int y, int mo, int d, int h, int mi, int s) {
    return toVirtualTime({y, mo, d, h, mi, s});
}

// Takes numeric codes because many keys begin with a zero byte: a plain literal would end there
// when converted to std::string, while bytes({0, 60}) keeps both bytes. Codes above 127, such as
// 130, need the explicit cast to char.
std::string bytes(std::initializer_list<int> codes) {
    std::string out;
    for (int c : codes) out.push_back(static_cast<char>(c));
    return out;
}

TEST(ScenarioScript, EveryEventKindOfTheGrammar) {
    auto parsed = parseScenario(
        "# a scenario\n"
        "start 2004-01-31 23:50:00        # clock start\n"
        "\n"
        "at +5s key F2\n"
        "at +1s type \"ab\xC3\xA9\\\"d\"\n"
        "at +1s key code 19\n"
        "at +1s mouse 200 30\n"
        "at +1s click 639 479\n"
        "at +1s down 200 30 5\n"
        "at +1s screenshot \"shots/a b.png\"\n"
        "at +2s screenshot shots/c.png\n"
        "at +3s end\n");
    // Has to be an ASSERT: the checks below index into the events, which a refused script need not
    // have.
    ASSERT_TRUE(parsed.ok()) << parsed.errorLine << ": " << parsed.error;
    const Scenario& s = parsed.scenario;
    EXPECT_EQ(s.start.year, 2004);
    EXPECT_EQ(s.start.day, 31);
    EXPECT_EQ(s.start.hour, 23);
    ASSERT_EQ(s.events.size(), 9u);
    const VirtualTimeUs start = at(2004, 1, 31, 23, 50, 0);
    EXPECT_EQ(s.events[0].kind, Kind::Keys);
    EXPECT_EQ(s.events[0].at, start + 5'000'000);
    // A function key is two bytes, a zero and then the key's scan code; F1 is 59, so F2 is 60.
    EXPECT_EQ(s.events[0].bytes, bytes({0, 60}));
    EXPECT_EQ(s.events[0].line, 4);
    // The two UTF-8 bytes of the accented letter become the single code page 437 byte 130, and the
    // escaped quote becomes a bare one, so the quoted text gives five bytes.
    EXPECT_EQ(s.events[1].bytes, bytes({'a', 'b', 130, '"', 'd'}));
    EXPECT_EQ(s.events[2].bytes, bytes({19}));
    EXPECT_EQ(s.events[3].kind, Kind::Mouse);
    EXPECT_EQ(s.events[3].x, 200);
    EXPECT_EQ(s.events[3].y, 30);
    EXPECT_EQ(s.events[4].kind, Kind::Click);
    // 639 and 479 are the largest coordinates accepted; the malformed cases below show 640 and 480
    // refused.
    EXPECT_EQ(s.events[4].x, 639);
    EXPECT_EQ(s.events[4].y, 479);
    EXPECT_EQ(s.events[5].kind, Kind::Down);
    EXPECT_EQ(s.events[5].buttons, 5);
    EXPECT_EQ(s.events[6].kind, Kind::Screenshot);
    // The quotes keep the space inside the path. A path without spaces may go unquoted, as in the
    // next event.
    EXPECT_EQ(s.events[6].path, "shots/a b.png");
    EXPECT_EQ(s.events[7].path, "shots/c.png");
    // A plus offset counts from the start, not from the previous event: the first event is at +5s
    // and this later line at +2s. The events stay in line order, so their times need not ascend.
    EXPECT_EQ(s.events[7].at, start + 2'000'000);
    EXPECT_EQ(s.events[8].kind, Kind::End);
    EXPECT_EQ(s.events[8].at, start + 3'000'000);
}

TEST(ScenarioScript, DefaultStartAndTheThreeWaysOfGivingTime) {
    // Without a start line the clock starts on 2004-01-05 at 14:00:00.
    auto parsed = parseScenario(
        "at +250ms key a\n"
        "at +1.5s key b\n"
        "at 13:59:59 key c\n"  // already past today: tomorrow
        "at 14:00:00 key d\n"  // the day after the previous event, at 14:00
        "at 2004-03-01 00:00:00 key e\n"
        "at 00:00:00 key f\n"  // at or after the previous event: the same instant
        "at 23:59:59 key g\n"
        "at 00:00:01 key h\n");  // crosses midnight
    ASSERT_TRUE(parsed.ok()) << parsed.errorLine << ": " << parsed.error;
    const auto& e = parsed.scenario.events;
    const VirtualTimeUs start = at(2004, 1, 5, 14, 0, 0);
    EXPECT_EQ(e[0].at, start + 250'000);
    EXPECT_EQ(e[1].at, start + 1'500'000);
    // A bare time of day means its first occurrence not before the previous event. That event is
    // at 14:00:01.5 on the 5th, so 13:59:59 falls on the 6th.
    EXPECT_EQ(e[2].at, at(2004, 1, 6, 13, 59, 59));
    // Only one second after the previous event, so the date stays the 6th.
    EXPECT_EQ(e[3].at, at(2004, 1, 6, 14, 0, 0));
    EXPECT_EQ(e[4].at, at(2004, 3, 1, 0, 0, 0));
    // Equal to the previous event's time, which still counts as not before it; a strict comparison
    // would push this to 2 March.
    EXPECT_EQ(e[5].at, at(2004, 3, 1, 0, 0, 0));
    EXPECT_EQ(e[6].at, at(2004, 3, 1, 23, 59, 59));
    EXPECT_EQ(e[7].at, at(2004, 3, 2, 0, 0, 1));
}

TEST(ScenarioScript, KeyNames) {
    struct Case {
        std::string_view name;
        // A std::string and not a character pointer, so that expected bytes after a leading zero
        // are compared too. An empty string is the answer for a name that is not a key.
        std::string expected;
    };
    // Alt with a letter gives a zero and the scan code, which follows the keyboard rows: Q is 16
    // and P, nine keys on, is 25; A starts the next row at 30 and Z the last at 44. Ctrl with a
    // letter gives its place in the alphabet, so S is 19.
    const Case cases[] = {
        {"a", "a"},
        {"Z", "Z"},
        {"1", "1"},
        {"#", "#"},
        {"\xC3\xA9", bytes({130})},
        {"Esc", "\x1b"},
        {"Enter", "\r"},
        {"Tab", "\t"},
        {"Backspace", "\b"},
        {"Space", " "},
        {"F1", bytes({0, 59})},
        {"F10", bytes({0, 68})},
        {"Up", bytes({0, 72})},
        {"Down", bytes({0, 80})},
        {"Left", bytes({0, 75})},
        {"Right", bytes({0, 77})},
        {"Alt+Q", bytes({0, 16})},
        {"Alt+P", bytes({0, 25})},
        {"Alt+A", bytes({0, 30})},
        {"Alt+L", bytes({0, 38})},
        {"Alt+Z", bytes({0, 44})},
        {"Alt+M", bytes({0, 50})},
        {"Alt+X", bytes({0, 45})},
        {"Ctrl+A", bytes({1})},
        {"Ctrl+S", bytes({19})},
        {"Ctrl+Z", bytes({26})},
        {"F11", ""},
        {"F0", ""},
        {"F01", ""},
        {"Alt+1", ""},
        {"Ctrl+1", ""},
        {"ab", ""},
        {"\xE2\x82\xAC", ""},  // the euro sign is not in code page 437
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scenarioKeyBytes(c.name), c.expected) << c.name;
}

TEST(ScenarioScript, CommentsBlankLinesAndLineEnds) {
    auto parsed = parseScenario(
        "\xEF\xBB\xBF# byte order mark, then a comment\r\n"
        "   \t\r\n"
        "at +1s key #   # the hash key, then a comment\r\n"
        "at +1s type \"a # not a comment\"  # a comment\r\n"
        "at +2s key \"  # the double quote key\r\n"
        "at +2s key Enter");
    ASSERT_TRUE(parsed.ok()) << parsed.errorLine << ": " << parsed.error;
    // Six lines give four events: the first holds only a byte order mark and a comment, the second
    // only blanks.
    ASSERT_EQ(parsed.scenario.events.size(), 4u);
    // A hash standing where the key name is expected is the key itself; the next one on that line
    // opens the comment.
    EXPECT_EQ(parsed.scenario.events[0].bytes, "#");
    EXPECT_EQ(parsed.scenario.events[1].bytes, "a # not a comment");
    EXPECT_EQ(parsed.scenario.events[2].bytes, "\"");
    EXPECT_EQ(parsed.scenario.events[3].bytes, "\r");
    // The last line has no line end and must still be parsed, with the two lines without events
    // counted in its number.
    EXPECT_EQ(parsed.scenario.events[3].line, 6);
}

TEST(ScenarioScript, MalformedLinesAreNamed) {
    struct Case {
        std::string text;
        int line;
        // Only a fragment of the message is compared, so the rest of the wording can change
        // without breaking the test.
        std::string reasonPart;
    };
    // The last case gives its length, 14, because the literal holds a NUL: without it the string
    // would end after "key a" and be a valid line. The offset of 0.0000001s is a tenth of a
    // microsecond, finer than the clock's unit, and is refused, not rounded to zero.
    const Case cases[] = {
        {"at +1s key F2\nstart 2004-01-01 00:00:00\n", 2, "before every event"},
        {"start 2004-02-30 00:00:00\n", 1, "'start' takes a date"},
        {"start 2004-01-01\n", 1, "'start' takes a date"},
        {"start 2004-01-01 24:00:00\n", 1, "'start' takes a date"},
        {"# fine\nwait +1s\n", 2, "starts with 'start' or 'at'"},
        {"at\n", 1, "needs a time"},
        {"at 5s key a\n", 1, "is not a time"},
        {"at +5 key a\n", 1, "is not a time"},
        {"at +1.s key a\n", 1, "is not a time"},
        {"at +0.0000001s key a\n", 1, "is not a time"},
        {"at +1s\n", 1, "needs an event"},
        {"at 12:60:00 key a\n", 1, "is not a time"},
        {"at 2004-01-05 key a\n", 1, "needs a valid date"},
        {"at 2003-12-31 23:00:00 key a\n", 1, "before the start"},
        {"\n\nat +1s key F13\n", 3, "unknown key name 'F13'"},
        {"at +1s key\n", 1, "needs a key name"},
        {"at +1s key code 256\n", 1, "from 0 to 255"},
        {"at +1s key code x\n", 1, "from 0 to 255"},
        {"at +1s key a b\n", 1, "unexpected 'b'"},
        {"at +1s type abcd\n", 1, "quoted text"},
        {"at +1s type \"abcd\n", 1, "closing"},
        {"at +1s type \"a\\nb\"\n", 1, "unknown escape"},
        {"at +1s type \"ab\"cd\n", 1, "right after a closing"},
        {"at +1s type \"\xE2\x82\xAC\"\n", 1, "code page 437 lacks"},
        {"at +1s mouse 640 0\n", 1, "from 0 to 639"},
        {"at +1s click 0 480\n", 1, "from 0 to 479"},
        {"at +1s click -1 4\n", 1, "from 0 to 639"},
        {"at +1s down 1 2\n", 1, "missing button word"},
        {"at +1s down 1 2 8\n", 1, "from 0 to 7"},
        {"at +1s screenshot\n", 1, "needs a file name"},
        {"at +1s end now\n", 1, "unexpected 'now'"},
        {"at +1s jump\n", 1, "unknown event 'jump'"},
        {std::string("at +1s key a\0\n", 14), 1, "NUL"},
    };
    for (const auto& c : cases) {
        auto parsed = parseScenario(c.text);
        EXPECT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.errorLine, c.line) << c.text << " -> " << parsed.error;
        EXPECT_NE(parsed.error.find(c.reasonPart), std::string::npos)
            << c.text << " -> " << parsed.error;
    }
}

// Both refused offsets are the same span, about 101 years, written in seconds and in milliseconds,
// so the limit has to hold for either unit. A whole day, 86400s, must still pass.
TEST(ScenarioScript, HugeOffsetsAreRefusedNotWrapped) {
    EXPECT_FALSE(parseScenario("at +3200000000s key a\n").ok());
    EXPECT_FALSE(parseScenario("at +3200000000000ms key a\n").ok());
    EXPECT_TRUE(parseScenario("at +86400s key a\n").ok());
}

TEST(ScenarioScript, AnyInputGivesAScenarioOrALineThatExists) {
    // Pieces of the grammar and of its mistakes, joined at random (a fixed seed).
    const std::string_view pieces[] = {"at ",
                                       "start ",
                                       "+5s ",
                                       "+1.25s ",
                                       "+7ms ",
                                       "23:55:00 ",
                                       "2004-02-29 ",
                                       "00:10:00 ",
                                       "key ",
                                       "F2 ",
                                       "Alt+X ",
                                       "code ",
                                       "255 ",
                                       "type ",
                                       "\"a\\\"b\" ",
                                       "\"",
                                       "mouse ",
                                       "click ",
                                       "down ",
                                       "639 ",
                                       "479 ",
                                       "7 ",
                                       "screenshot ",
                                       "x.png ",
                                       "end ",
                                       "# c",
                                       "\n",
                                       "\r\n",
                                       "\t",
                                       "\xC3\xA9",
                                       "\xFF",
                                       std::string_view("\0", 1),
                                       "#",
                                       "-1 ",
                                       "99999999999999 "};
    // The generator is written out so that the same texts come up on every platform. Its unsigned
    // 32-bit arithmetic wraps by definition, and the upper half is returned because the low bits
    // of such a generator repeat after short periods.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // From 0 to 23 pieces, so the empty text is tried as well.
        const int count = static_cast<int>(next() % 24);
        for (int i = 0; i < count; ++i) text += pieces[next() % std::size(pieces)];
        ScenarioParse parsed = parseScenario(text);
        // One more than the newlines, so empty text has one line and a final newline allows one
        // line beyond it. A "\r\n" counts once.
        const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        if (parsed.ok()) {
            for (const auto& event : parsed.scenario.events) {
                EXPECT_GE(event.line, 1);
                EXPECT_LE(event.line, lines);
                // Compared with the start only, since a plus offset may place an event earlier
                // than the one before it.
                EXPECT_GE(event.at, toVirtualTime(parsed.scenario.start));
            }
        } else {
            EXPECT_GE(parsed.errorLine, 1) << text;
            EXPECT_LE(parsed.errorLine, lines) << text;
            EXPECT_FALSE(parsed.error.empty()) << text;
        }
    }
}

}  // namespace
}  // namespace pk7
