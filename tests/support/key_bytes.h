// The bytes a key puts in the keyboard queue, by the names of state/keys.h: a key with a
// character is that character; an extended key (Alt+letter, a function key) is a 0 then its
// scan code.
#pragma once

#include <cstdint>
#include <string>

#include "state/keys.h"

namespace pk7::test {

inline std::string extendedKey(std::uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

inline const std::string ALT_X = extendedKey(KEY_ALT_X);
inline const std::string ALT_Q = extendedKey(KEY_ALT_Q);
inline const std::string ALT_R = extendedKey(KEY_ALT_R);
inline const std::string ALT_C = extendedKey(KEY_ALT_C);
inline const std::string ALT_S = extendedKey(KEY_ALT_S);
inline const std::string ALT_T = extendedKey(KEY_ALT_T);
inline const std::string ALT_W = extendedKey(KEY_ALT_W);
inline const std::string F1 = extendedKey(KEY_F1);
inline const std::string F2 = extendedKey(KEY_F2);
inline const std::string ESC(1, static_cast<char>(KEY_ESC));

}  // namespace pk7::test
