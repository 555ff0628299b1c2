// The observer's code, which names the station outside: the monthly upload file, the topic of
// its messages to a network's broker.
#pragma once

#include <string>
#include <string_view>

namespace pk7 {

// `text` with every character but letters, digits and "-" turned into "_"; may be all "_".
inline std::string observerCodeCharacters(std::string_view text) {
    std::string code;
    for (char c : text) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        code += plain ? c : '_';
    }
    return code;
}

}  // namespace pk7
