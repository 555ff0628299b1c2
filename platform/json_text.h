// A text as a JSON string: the one quoting rule of the pages, the broker's messages and the
// event record's export.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pk7 {

// Bytes from 0x80 up: UTF-8 passes as it is; a text that may hold other bytes has each of them
// written as \u00XX, so that the JSON stays valid whatever the text's code.
enum class HighBytes { Pass, Escape };

// Appends `text` in quotes; quotes, backslashes, control bytes and DEL are escaped.
inline void appendJsonString(std::string& out, std::string_view text,
                             HighBytes high = HighBytes::Pass) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F || (byte > 0x7F && high == HighBytes::Escape)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

inline std::string jsonString(std::string_view text, HighBytes high = HighBytes::Pass) {
    std::string out;
    appendJsonString(out, text, high);
    return out;
}

}  // namespace pk7
