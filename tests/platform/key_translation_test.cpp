/*
 * Checks how key presses and typed text of the host become the byte stream a DOS program expects
 * from its keyboard. A press is translated first and yields bytes, a host action, or nothing but
 * permission for text to follow; typed text is then turned from UTF-8 into code page 437. The two
 * paths share the work: a plain letter gives no bytes as a press because the layout decides its
 * character, while Ctrl or Alt with a letter gives its bytes at once and refuses the text, so that
 * one key does not count twice.
 */
#include "platform/key_translation.h"

#include <gtest/gtest.h>

namespace pk7 {
namespace {

// Builds the string byte by byte because many sequences start with 0, which would end a string
// made from a plain literal.
std::string bytes(std::initializer_list<int> codes) {
    std::string out;
    for (int c : codes) out.push_back(static_cast<char>(c));
    return out;
}

KeyPress letter(char c, bool ctrl = false, bool alt = false, bool shift = false) {
    return {.key = HostKey::Letter, .letter = c, .shift = shift, .ctrl = ctrl, .alt = alt};
}

// The flags stand in another order than in letter(): shift, ctrl, alt here, but ctrl, alt, shift
// there. So letter('q', false, true) is Alt+Q, while function(10, false, true) is Ctrl+F10.
KeyPress function(int n, bool shift = false, bool ctrl = false, bool alt = false) {
    return {.key = HostKey::Function, .function = n, .shift = shift, .ctrl = ctrl, .alt = alt};
}

KeyPress key(HostKey k, bool shift = false) {
    return {.key = k, .shift = shift};
}

TEST(KeyTranslation, KeysGiveTheBiosByteStream) {
    struct Case {
        const char* what;
        KeyPress press;
        std::string bytes;
        bool takesText;
    };
    // Keys without a character give 0 and then a scan code. F1 to F10 are 58 + n, so F5 is 63; the
    // tables with Shift, Ctrl and Alt start at 84, 94 and 104, so Ctrl+F10 is 103 and Alt+F2 is
    // 105. Ctrl with a letter gives its place in the alphabet: S is 19.
    const Case cases[] = {
        // Plain letters come as text through the layout, not from the key press.
        {"a", letter('a'), "", true},
        {"shift a", letter('a', false, false, true), "", true},
        {"Esc", key(HostKey::Escape), "\x1b", true},
        {"Enter", key(HostKey::Enter), "\r", true},
        {"Tab", key(HostKey::Tab), "\t", true},
        {"Shift+Tab", key(HostKey::Tab, true), bytes({0, 15}), true},
        {"Backspace", key(HostKey::Backspace), "\b", true},
        {"Ctrl+A", letter('a', true), bytes({1}), false},
        {"Ctrl+S", letter('s', true), bytes({19}), false},
        {"Ctrl+Z", letter('z', true), bytes({26}), false},
        {"F1", function(1), bytes({0, 59}), true},
        {"F2", function(2), bytes({0, 60}), true},
        {"F3", function(3), bytes({0, 61}), true},
        {"F5", function(5), bytes({0, 63}), true},
        {"F8", function(8), bytes({0, 66}), true},
        {"F9", function(9), bytes({0, 67}), true},
        {"F10", function(10), bytes({0, 68}), true},
        {"Shift+F1", function(1, true), bytes({0, 84}), true},
        {"Ctrl+F10", function(10, false, true), bytes({0, 103}), true},
        {"Alt+F2", function(2, false, false, true), bytes({0, 105}), true},
        {"Alt+Q", letter('q', false, true), bytes({0, 16}), false},
        {"Alt+W", letter('w', false, true), bytes({0, 17}), false},
        {"Alt+R", letter('r', false, true), bytes({0, 19}), false},
        {"Alt+T", letter('t', false, true), bytes({0, 20}), false},
        {"Alt+P", letter('p', false, true), bytes({0, 25}), false},
        {"Alt+A", letter('a', false, true), bytes({0, 30}), false},
        {"Alt+S", letter('s', false, true), bytes({0, 31}), false},
        {"Alt+L", letter('l', false, true), bytes({0, 38}), false},
        {"Alt+Z", letter('z', false, true), bytes({0, 44}), false},
        {"Alt+X", letter('x', false, true), bytes({0, 45}), false},
        {"Alt+C", letter('c', false, true), bytes({0, 46}), false},
        {"Alt+M", letter('m', false, true), bytes({0, 50}), false},
        // Ctrl+Alt is AltGr on some layouts: the layout's character follows as text.
        {"Ctrl+Alt+e", letter('e', true, true), "", true},
        {"Up", key(HostKey::Up), bytes({0, 72}), true},
        {"Left", key(HostKey::Left), bytes({0, 75}), true},
        {"Right", key(HostKey::Right), bytes({0, 77}), true},
        {"Down", key(HostKey::Down), bytes({0, 80}), true},
        {"Home", key(HostKey::Home), bytes({0, 71}), true},
        {"Delete", key(HostKey::Delete), bytes({0, 83}), true},
        {"unknown key", key(HostKey::Other), "", true},
    };
    for (const auto& c : cases) {
        KeyTranslation t = translateKeyPress(c.press);
        EXPECT_EQ(t.bytes, c.bytes) << c.what;
        EXPECT_EQ(t.takesText, c.takesText) << c.what;
        EXPECT_EQ(t.action, HostAction::None) << c.what;
    }
}

TEST(KeyTranslation, F11AndF12BelongToTheHost) {
    for (bool shift : {false, true}) {
        KeyTranslation f11 = translateKeyPress(function(11, shift));
        EXPECT_EQ(f11.bytes, "");
        EXPECT_EQ(f11.action, HostAction::ToggleFullScreen);
        EXPECT_FALSE(f11.takesText);
        // The loop's flag goes in as ctrl here, not as shift, so F12 is tried plain and with Ctrl,
        // and F11 plain and with Shift.
        KeyTranslation f12 = translateKeyPress(function(12, false, shift));
        EXPECT_EQ(f12.bytes, "");
        EXPECT_EQ(f12.action, HostAction::HostReserved);
    }
}

TEST(KeyTranslation, TypedTextBecomesCodePage437) {
    EXPECT_EQ(translateTypedText("a"), "a");
    EXPECT_EQ(translateTypedText("1"), bytes({49}));
    EXPECT_EQ(translateTypedText("\xC3\xA9"), bytes({130}));                            // é
    // Each pair of UTF-8 bytes becomes a single byte, so six bytes in give three out.
    EXPECT_EQ(translateTypedText("\xC3\xA0\xC3\xA8\xC3\xB9"), bytes({133, 138, 151}));  // à è ù
    EXPECT_EQ(translateTypedText("\xC2\xB0"), bytes({248}));                            // °
    EXPECT_EQ(translateTypedText("@ "), "@ ");
    // Characters the code page lacks and control characters never reach the program.
    EXPECT_EQ(translateTypedText("\xE2\x82\xAC"), "");  // €
    // The escape \x01 ends before the x, which is no hex digit, so the input has three characters
    // and only the last survives.
    EXPECT_EQ(translateTypedText("\x7f\x01x"), "x");
    EXPECT_EQ(translateTypedText("\xC3"), "");  // cut sequence
}

TEST(KeyTranslation, AltLetterScanCodesFollowTheKeyboardRows) {
    const std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // Scan codes run on without gaps along a row: Q is 16 and P is 25, A is 30 and L is 38, Z is
    // 44 and M is 50.
    const int first[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            EXPECT_EQ(altLetterScanCode(rows[r][i]), first[r] + static_cast<int>(i));
            // Adding 32 turns an ASCII capital into its small letter, so both cases must give the
            // same code.
            EXPECT_EQ(altLetterScanCode(static_cast<char>(rows[r][i] + 32)),
                      first[r] + static_cast<int>(i));
        }
    // -1 means that the character is no letter and has no code here.
    EXPECT_EQ(altLetterScanCode('1'), -1);
    EXPECT_EQ(altLetterScanCode('\0'), -1);
}

}  // namespace
}  // namespace pk7
