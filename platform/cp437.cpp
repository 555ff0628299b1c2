/*
 * Converts text between UTF-8 and code page 437, character by character, putting '?' where the
 * code page has no match.
 */
#include "platform/cp437.h"

namespace pk7 {

std::string utf8ToCp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = decodeUtf8(utf8, pos);
        // Control codes keep their value instead of being looked up.
        int code = cp < 0x20 ? static_cast<int>(cp) : unicodeToCp437(cp);
        out.push_back(code < 0 ? '?' : static_cast<char>(code));
    }
    return out;
}

std::string cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (unsigned char c : cp437) {
        // Bytes 1 to 31 become their graphic symbols, except CR, LF and tab, restored below.
        char32_t cp =
            (c < 0x20 && c != 0) ? CP437_TO_UNICODE[c] : (c < 0x80 ? c : CP437_TO_UNICODE[c]);
        if (c == '\r' || c == '\n' || c == '\t') cp = c;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00DF becomes 0xC3 0x9F.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace pk7
