/*
 * Turns host keyboard input into BIOS keyboard bytes by two routes that share no state.
 * translateKeyPress works from the key itself and its modifiers, while translateTypedText works
 * from the characters the layout produced. The takesText flag links them: it tells the caller
 * whether text from the same press may still follow, so that one press is not delivered twice.
 */
#include "platform/key_translation.h"

#include "platform/cp437.h"

namespace pk7 {

namespace {

// The three letter rows of the keyboard with the scan code of their first key.
struct LetterRow {
    // In keyboard order, because a scan code is firstScanCode plus the index here: D is at index 2
    // of its row, so 30 + 2 = 32.
    std::string_view letters;
    int firstScanCode;
};
constexpr LetterRow LETTER_ROWS[] = {
    {.letters = "QWERTYUIOP", .firstScanCode = 16},
    {.letters = "ASDFGHJKL", .firstScanCode = 30},
    {.letters = "ZXCVBNM", .firstScanCode = 44},
};

struct PlainKey {
    HostKey key;
    std::string_view bytes;
};
// The two-byte entries give their length, because a view made from the literal alone would end at
// the leading zero byte.
constexpr PlainKey PLAIN_KEYS[] = {
    {.key = HostKey::Escape, .bytes = "\x1b"},
    {.key = HostKey::Enter, .bytes = "\r"},
    {.key = HostKey::Backspace, .bytes = "\b"},
    {.key = HostKey::Up, .bytes = {"\0\x48", 2}},
    {.key = HostKey::Down, .bytes = {"\0\x50", 2}},
    {.key = HostKey::Left, .bytes = {"\0\x4b", 2}},
    {.key = HostKey::Right, .bytes = {"\0\x4d", 2}},
    {.key = HostKey::Home, .bytes = {"\0\x47", 2}},
    {.key = HostKey::End, .bytes = {"\0\x4f", 2}},
    {.key = HostKey::PageUp, .bytes = {"\0\x49", 2}},
    {.key = HostKey::PageDown, .bytes = {"\0\x51", 2}},
    {.key = HostKey::Insert, .bytes = {"\0\x52", 2}},
    {.key = HostKey::Delete, .bytes = {"\0\x53", 2}},
};

}  // namespace

int altLetterScanCode(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    for (const auto& row : LETTER_ROWS) {
        if (auto at = row.letters.find(letter); at != std::string_view::npos && letter != 0)
            return row.firstScanCode + static_cast<int>(at);
    }
    return -1;
}

KeyTranslation translateKeyPress(const KeyPress& press) {
    KeyTranslation out;
    switch (press.key) {
        case HostKey::Letter: {
            // Ctrl+Alt is how some layouts reach AltGr: leave the character to the layout.
            if (press.ctrl && press.alt) return out;
            if (press.ctrl && press.letter >= 'a' && press.letter <= 'z') {
                // Ctrl+C gives 'c' - 'a' + 1 = 3.
                out.bytes.push_back(static_cast<char>(press.letter - 'a' + 1));
                out.takesText = false;
            } else if (press.alt) {
                // A letter without a scan code sends nothing, yet its text is still held back.
                if (int scan = altLetterScanCode(press.letter); scan >= 0)
                    out.bytes = extendedKey(static_cast<std::uint8_t>(scan));
                out.takesText = false;
            }
            return out;
        }
        case HostKey::Function: {
            // F11 and F12 belong to the host: they give an action and no bytes.
            if (press.function == 11) {
                out.action = HostAction::ToggleFullScreen;
                out.takesText = false;
                return out;
            }
            if (press.function == 12) {
                out.action = HostAction::HostReserved;
                out.takesText = false;
                return out;
            }
            if (press.function < 1 || press.function > 10) return out;
            // With several modifiers held, Alt wins over Ctrl and Ctrl over Shift. Shift+F3 gives
            // 84 + 3 - 1 = 86.
            std::uint8_t first = press.alt     ? SCAN_ALT_F1
                                 : press.ctrl  ? SCAN_CTRL_F1
                                 : press.shift ? SCAN_SHIFT_F1
                                               : SCAN_F1;
            out.bytes = extendedKey(static_cast<std::uint8_t>(first + press.function - 1));
            return out;
        }
        case HostKey::Tab:
            // takesText can stay true, since translateTypedText drops a tab that the layout types
            // as well.
            out.bytes = press.shift ? extendedKey(SCAN_SHIFT_TAB) : std::string("\t");
            return out;
        case HostKey::Other:
            return out;
        default:
            for (const auto& plain : PLAIN_KEYS)
                if (plain.key == press.key) out.bytes = std::string(plain.bytes);
            return out;
    }
}

std::string translateTypedText(std::string_view utf8) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // The loop relies on decodeUtf8 to move pos forward; nothing else here does.
        char32_t cp = decodeUtf8(utf8, pos);
        // Enter, Tab, Escape and Backspace already came through translateKeyPress and would arrive
        // twice.
        if (cp < 0x20 || cp == 0x7F) continue;
        if (int code = unicodeToCp437(cp); code >= 0) out.push_back(static_cast<char>(code));
    }
    return out;
}

}  // namespace pk7
