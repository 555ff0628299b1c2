// Code page 437 text: every text the programs draw or write is bytes of this code page.
// Sources hold the texts as UTF-8 literals; the _cp437 literal turns them into code page 437
// bytes at compile time and refuses (does not compile) a character the code page lacks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pk7 {

// Unicode code point of every code page 437 byte; 0x00 is NUL and 0x01-0x1F are the graphic
// characters the console font shows for them (0x10 is ►, 0x1E is ▲).
inline constexpr std::array<char32_t, 256> CP437_TO_UNICODE = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The code page 437 byte of a code point, or -1 when the code page has none.
constexpr int unicodeToCp437(char32_t codePoint) {
    // Control codes (CR, LF) stay as they are; ► and friends are written as themselves.
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    for (int i = 0; i < 256; ++i) {
        if (CP437_TO_UNICODE[i] == codePoint) return i;
    }
    return -1;
}

// Decodes one UTF-8 sequence at text[pos]; advances pos. Returns U+FFFD for malformed input.
constexpr char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    if (lead >= 0x80 && lead < 0xC0) {
        ++pos;
        return 0xFFFD;
    }
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    ++pos;
    for (int k = 0; k < extra; ++k) {
        if (pos >= text.size() || (byte(pos) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(pos) & 0x3F);
        ++pos;
    }
    return cp;
}

// Runtime conversion for texts that arrive as UTF-8 (typed text, host messages); characters
// the code page lacks become '?'.
std::string utf8ToCp437(std::string_view utf8);
// Code page 437 bytes to UTF-8, for the terminal and for messages on standard error.
std::string cp437ToUtf8(std::string_view cp437);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    consteval Utf8Literal(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
    }
};

template <std::size_t N>
struct Cp437Buffer {
    char bytes[N]{};
    std::size_t length = 0;
};

template <Utf8Literal S>
consteval auto convertLiteral() {
    Cp437Buffer<sizeof(S.bytes)> out;
    std::string_view text(S.bytes, sizeof(S.bytes) - 1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = decodeUtf8(text, pos);
        int code = unicodeToCp437(cp);
        if (code < 0) throw "character not in code page 437";
        out.bytes[out.length++] = static_cast<char>(code);
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto CP437_LITERAL = convertLiteral<S>();

}  // namespace detail

// "Réglage"_cp437 is a std::string_view of code page 437 bytes in static storage.
template <detail::Utf8Literal S>
consteval std::string_view operator""_cp437() {
    return {detail::CP437_LITERAL<S>.bytes, detail::CP437_LITERAL<S>.length};
}

// A pair of texts, French and English; the French one is shown only for the language "FR".
struct BilingualText {
    std::string_view french;
    std::string_view english;
};

constexpr std::string_view pick(const BilingualText& text, std::string_view language) {
    return language == "FR" ? text.french : text.english;
}

}  // namespace pk7
