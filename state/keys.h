// The key codes the program reads and acts on, by name: character codes for the keys that have
// one, the BIOS scan code (the second byte, after a 0) for the others, and the codes the
// program itself leaves in keyCode to say what happened.
#pragma once

#include <cstdint>

namespace pk7 {

// Keys with a character.
inline constexpr std::uint8_t KEY_BACKSPACE = 8;
inline constexpr std::uint8_t KEY_TAB = 9;
inline constexpr std::uint8_t KEY_LINE_FEED = 10;
inline constexpr std::uint8_t KEY_ENTER = 13;
inline constexpr std::uint8_t KEY_END_OF_FILE = 26;  // Ctrl+Z
inline constexpr std::uint8_t KEY_ESC = 27;

// Scan codes of Alt+letter.
inline constexpr std::uint8_t KEY_ALT_Q = 16;  // Quit
inline constexpr std::uint8_t KEY_ALT_W = 17;  // RAW recording on and off
inline constexpr std::uint8_t KEY_ALT_R = 19;  // Reset (also Ctrl+S's character code)
inline constexpr std::uint8_t KEY_ALT_T = 20;  // Stop
inline constexpr std::uint8_t KEY_ALT_S = 31;  // Start; Save in the observer form
inline constexpr std::uint8_t KEY_ALT_X = 45;  // Exit (also a quit signal, a closed window)
inline constexpr std::uint8_t KEY_ALT_C = 46;  // Com

// Scan codes of the function keys.
inline constexpr std::uint8_t KEY_F1 = 59;   // the key help labels
inline constexpr std::uint8_t KEY_F2 = 60;   // high threshold up
inline constexpr std::uint8_t KEY_F3 = 61;   // high threshold down
inline constexpr std::uint8_t KEY_F5 = 63;   // dead time up
inline constexpr std::uint8_t KEY_F8 = 66;   // dead time down
inline constexpr std::uint8_t KEY_F9 = 67;   // low threshold up
inline constexpr std::uint8_t KEY_F10 = 68;  // low threshold down

// Codes the program leaves in keyCode.
inline constexpr std::uint8_t KEY_ACTED = 32;         // a command has acted on the key
inline constexpr std::uint8_t KEY_PORT_CHOSEN = 33;   // the port dialog ended with a port
inline constexpr std::uint8_t KEY_FLAG_CLICKED = 42;  // the language screen ended on a flag
inline constexpr std::uint8_t KEY_FORM_SAVED = 31;    // the observer form saved its entries

// Esc, Alt+X and Alt+Q end the program wherever it waits.
constexpr bool isExitKey(std::uint8_t code) {
    return code == KEY_ESC || code == KEY_ALT_X || code == KEY_ALT_Q;
}

}  // namespace pk7
