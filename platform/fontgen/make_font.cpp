// Build-time tool: reads an 8x8 PSF1 console font with a Unicode table and writes the 256 glyphs
// of code page 437 as a C++ array, each glyph as 8 row bytes (bit 7 is the leftmost pixel).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

std::vector<unsigned char> readGz(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "make_font: cannot open %s\n", path);
        std::exit(1);
    }
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    gzclose(file);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_font FONT.psf.gz OUT.inc\n");
        return 2;
    }
    std::vector<unsigned char> psf = readGz(argv[1]);
    if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04 || psf[3] != 8 || !(psf[2] & 0x02)) {
        std::fprintf(stderr, "make_font: %s is not an 8x8 PSF1 font with a Unicode table\n", argv[1]);
        return 1;
    }
    const std::size_t glyphCount = (psf[2] & 0x01) ? 512 : 256;
    const std::size_t tableStart = 4 + glyphCount * 8;
    std::map<char32_t, std::size_t> glyphOf;
    std::size_t glyph = 0;
    for (std::size_t i = tableStart; i + 1 < psf.size() && glyph < glyphCount; i += 2) {
        unsigned value = psf[i] | (psf[i + 1] << 8);
        if (value == 0xFFFF) {
            ++glyph;
        } else if (value != 0xFFFE) {
            glyphOf.emplace(value, glyph);
        }
    }
    // Look-alike code points for the few code page 437 characters the font lacks.
    const std::multimap<char32_t, char32_t> substitutes = {
        {0x25BA, 0x25B6}, {0x25BA, 0x25B8}, {0x25C4, 0x25C0}, {0x25C4, 0x25C2}, {0x20A7, 0x0050},
        {0x2310, 0x00AC}, {0x221E, 0x006F}, {0x2229, 0x006E}, {0x2261, 0x003D}, {0x2302, 0x0041},
    };
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out, "// Generated from %s by make_font; do not edit.\n", argv[1]);
    int missing = 0;
    for (int code = 0; code < 256; ++code) {
        char32_t cp = pk7::CP437_TO_UNICODE[code];
        auto found = glyphOf.find(cp);
        if (found == glyphOf.end()) {
            auto [first, last] = substitutes.equal_range(cp);
            for (auto it = first; it != last && found == glyphOf.end(); ++it) found = glyphOf.find(it->second);
        }
        std::fprintf(out, "{");
        for (int row = 0; row < 8; ++row) {
            unsigned bits = 0;
            if (code != 0 && code != 0x20 && found != glyphOf.end()) bits = psf[4 + found->second * 8 + row];
            std::fprintf(out, "0x%02X%s", bits, row < 7 ? "," : "");
        }
        std::fprintf(out, "},\n");
        if (code != 0 && code != 0x20 && code != 0xFF && found == glyphOf.end()) {
            std::fprintf(stderr, "make_font: no glyph for code %d (U+%04X)\n", code, unsigned(cp));
            ++missing;
        }
    }
    std::fclose(out);
    return 0;
}
