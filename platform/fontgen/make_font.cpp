// Build-time tool: renders the 256 glyphs of code page 437 from an 8x8 PC ROM font in TrueType
// form (each pixel of the ROM a square of the outline) with FreeType, and writes them as a C++
// array, each glyph as 8 row bytes (bit 7 is the leftmost pixel).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

#include "platform/cp437.h"

namespace {

constexpr int CELL = 8;

// The 8 rows of one glyph, from its monochrome bitmap placed in the cell by the font's ascent.
bool renderGlyph(FT_Face face, FT_UInt index, int ascentPx, unsigned char rows[CELL]) {
    for (int r = 0; r < CELL; ++r) rows[r] = 0;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_HINTING) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const int row = ascentPx - slot->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= CELL) {
            for (unsigned x = 0; x < bitmap.width; ++x)
                if (bitmap.buffer[y * static_cast<unsigned>(bitmap.pitch) + x / 8] &
                    (0x80 >> (x % 8)))
                    return false;  // ink outside the cell: not an 8x8 font at this size
            continue;
        }
        for (unsigned x = 0; x < bitmap.width; ++x) {
            const int column = slot->bitmap_left + static_cast<int>(x);
            if (!(bitmap.buffer[y * static_cast<unsigned>(bitmap.pitch) + x / 8] &
                  (0x80 >> (x % 8))))
                continue;
            if (column < 0 || column >= CELL) return false;
            rows[row] |= static_cast<unsigned char>(0x80 >> column);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_font FONT.ttf OUT.inc\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "make_font: cannot read the font %s\n", argv[1]);
        return 1;
    }
    if (FT_Set_Pixel_Sizes(face, CELL, CELL) != 0) {
        std::fprintf(stderr, "make_font: %s cannot be drawn 8 pixels high\n", argv[1]);
        return 1;
    }
    const int ascentPx = static_cast<int>(face->size->metrics.ascender >> 6);

    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out, "// Generated from %s by make_font; do not edit.\n", argv[1]);
    int faults = 0;
    for (int code = 0; code < 256; ++code) {
        unsigned char rows[CELL] = {};
        // 0, 32 and 255 are blanks whatever the font holds there.
        if (code != 0 && code != 0x20 && code != 0xFF) {
            const char32_t cp = pk7::CP437_TO_UNICODE[code];
            const FT_UInt index = FT_Get_Char_Index(face, cp);
            if (index == 0 || !renderGlyph(face, index, ascentPx, rows)) {
                std::fprintf(stderr, "make_font: no 8x8 glyph for code %d (U+%04X)\n", code,
                             unsigned(cp));
                ++faults;
            }
        }
        std::fprintf(out, "{");
        for (int row = 0; row < CELL; ++row)
            std::fprintf(out, "0x%02X%s", rows[row], row < CELL - 1 ? "," : "");
        std::fprintf(out, "},\n");
    }
    std::fclose(out);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (faults > 0) {
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
