/*
 * Turns the 16-colour framebuffer into PNG bytes and back. encodePng converts in memory through
 * libpng's row writer, and writePng puts those bytes in a file. readPng uses libpng's simplified
 * API instead: it expands the file to RGB and looks each pixel up in PALETTE_RGB, so a colour has
 * to match a palette entry exactly.
 */
#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace pk7 {

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

bool writePng(const std::filesystem::path& path, const Graphics& screen, std::string* error) {
    // Encoding comes before fopen, whose "wb" mode empties an existing file, so a failed encode
    // leaves an older screenshot alone.
    const std::string bytes = encodePng(screen);
    if (bytes.empty()) {
        if (error) *error = "libpng could not encode the screen";
        return false;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        if (error) *error = "cannot create " + path.string();
        return false;
    }
    // The flush brings out errors that buffering would hide, such as a full disk; FileCloser
    // ignores what fclose returns.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0) {
        if (error) *error = "write failed: " + path.string();
        return false;
    }
    return true;
}

std::string encodePng(const Graphics& screen) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // libpng reports a fatal error by jumping back here with a nonzero value. The string is
    // created earlier, so the jump does not skip its destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The empty flush function is needed: given a null one, libpng falls back on its own, which
    // treats the I/O pointer as a FILE.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), length);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = {PALETTE_RGB[i][0], PALETTE_RGB[i][1], PALETTE_RGB[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    // pixels() holds one palette number per byte while the file has 4 bits per pixel; packing
    // makes libpng join two pixels into each byte, so 640 pixels become a 320-byte row.
    png_set_packing(png);
    const auto& pixels = screen.pixels();
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        png_write_row(png, &pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::optional<Graphics> readPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    if (image.width != SCREEN_WIDTH || image.height != SCREEN_HEIGHT) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    // png_image_finish_read releases the image itself, also on failure, so only the size check
    // above needs png_image_free.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
    Graphics screen;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const png_byte* p = &rgb[(static_cast<std::size_t>(y) * SCREEN_WIDTH + x) * 3];
            int found = -1;
            for (int c = 0; c < 16 && found < 0; ++c)
                if (PALETTE_RGB[c][0] == p[0] && PALETTE_RGB[c][1] == p[1] &&
                    PALETTE_RGB[c][2] == p[2])
                    found = c;
            if (found < 0) return std::nullopt;
            screen.putPixel(x, y, found);
        }
    return screen;
}

}  // namespace pk7
