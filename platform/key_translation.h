// Host key presses to the byte stream of a PC BIOS keyboard. A key with a character gives its
// code page 437 code (typed text comes separately, through the user's layout); a key without one
// gives 0 and then its scan code. Pure: the live host maps its key events onto KeyPress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pk7 {

// Scan codes of the BIOS for the keys without a character.
inline constexpr std::uint8_t SCAN_F1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t SCAN_SHIFT_F1 = 84;
inline constexpr std::uint8_t SCAN_CTRL_F1 = 94;
inline constexpr std::uint8_t SCAN_ALT_F1 = 104;
inline constexpr std::uint8_t SCAN_SHIFT_TAB = 15;
inline constexpr std::uint8_t SCAN_HOME = 71;
inline constexpr std::uint8_t SCAN_UP = 72;
inline constexpr std::uint8_t SCAN_PAGE_UP = 73;
inline constexpr std::uint8_t SCAN_LEFT = 75;
inline constexpr std::uint8_t SCAN_RIGHT = 77;
inline constexpr std::uint8_t SCAN_END = 79;
inline constexpr std::uint8_t SCAN_DOWN = 80;
inline constexpr std::uint8_t SCAN_PAGE_DOWN = 81;
inline constexpr std::uint8_t SCAN_INSERT = 82;
inline constexpr std::uint8_t SCAN_DELETE = 83;

// The scan code of Alt+letter (Q 16 ... P 25, A 30 ... L 38, Z 44 ... M 50), letter in either
// case; -1 for anything else.
int altLetterScanCode(char letter);

// An extended key as the program reads it: 0, then the scan code.
inline std::string extendedKey(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

enum class HostKey {
    Other,
    Letter,    // `letter` holds 'a'..'z' as the user's layout names the key
    Function,  // `function` holds 1..12
    Escape,
    Enter,
    Tab,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
};

struct KeyPress {
    HostKey key = HostKey::Other;
    char letter = 0;
    int function = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;  // the left Alt key; AltGr only types text
};

enum class HostAction { None, ToggleFullScreen, HostReserved };

struct KeyTranslation {
    std::string bytes;  // what the program reads, in order
    HostAction action = HostAction::None;
    // Whether the text the layout types for this press (if any) reaches the program: not after
    // Ctrl+letter or Alt+letter, whose codes already went.
    bool takesText = true;
};

KeyTranslation translateKeyPress(const KeyPress& press);

// Text typed through the user's layout (UTF-8) as code page 437 bytes; characters the code
// page lacks and control characters are dropped.
std::string translateTypedText(std::string_view utf8);

}  // namespace pk7
