/*
 * Keeps a picture as one buffer of three bytes a pixel and turns it into PNG through libpng.
 * Boxes, lines and text all end in set(), which drops points outside the picture, so callers may
 * draw across its edges. The buffer is already in the packed row order libpng takes, so encoding
 * needs no conversion.
 */
#include "tools/rgb_image.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/graphics.h"
#include "tools/readers.h"
#include "tools/rmob_upload.h"

namespace pk7::tools {

// pixels_ is sized from width_ and height_, so they must stay declared before it. Sizes below 1
// become 1, and the factors are widened before multiplying so the product does not overflow int.
RgbImage::RgbImage(int width, int height, Rgb background)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
    fillBox(0, 0, width_, height_, background);
}

// Outside the picture the answer is black, the same as for a black pixel.
Rgb RgbImage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void RgbImage::set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x)) *
                          3;
    pixels_[i] = colour.r;
    pixels_[i + 1] = colour.g;
    pixels_[i + 2] = colour.b;
}

void RgbImage::fillBox(int x, int y, int width, int height, Rgb colour) {
    // Clipping comes before the loops: x = -3 with width 5 fills columns 0 and 1, and a box wholly
    // outside fills nothing.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + width, width_);
    const int bottom = std::min(y + height, height_);
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column) set(column, row, colour);
}

// Bresenham's method, for any direction; dy is kept negative. From (0,0) to (3,1) it sets (0,0),
// (1,0), (2,1) and (3,1).
void RgbImage::drawLine(int x1, int y1, int x2, int y2, Rgb colour) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int stepX = x1 < x2 ? 1 : -1;
    const int stepY = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    while (true) {
        set(x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        // Taken once before both tests, so one pass can step in x and in y, which makes a diagonal
        // move.
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x1 += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y1 += stepY;
        }
    }
}

void RgbImage::drawText(int x, int y, std::string_view cp437, Rgb colour) {
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        // The cast keeps codes above 0x7F from becoming negative. Bit 0x80 is the leftmost pixel.
        const auto& rows = glyphRows(static_cast<unsigned char>(cp437[i]));
        const int left = x + 8 * static_cast<int>(i);
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit)
                if (rows[static_cast<std::size_t>(row)] & (0x80 >> bit))
                    set(left + bit, y + row, colour);
    }
}

std::string encodePng(const RgbImage& image) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32>(image.width());
    header.height = static_cast<png_uint_32>(image.height());
    header.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const void* rows = image.rgbRows().data();
    // With no buffer given, this call only works out the size.
    if (!png_image_write_to_memory(&header, nullptr, &size, 0, rows, 0, nullptr))
        throw std::runtime_error(std::string("libpng: ") + header.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&header, out.data(), &size, 0, rows, 0, nullptr))
        throw std::runtime_error(std::string("libpng: ") + header.message);
    // The second call sets size to the bytes really written.
    out.resize(size);
    return out;
}

void writePngFile(const std::filesystem::path& path, const RgbImage& image) {
    // Encoding finishes first, so a libpng failure leaves the target untouched.
    writeFileAtomically(path, encodePng(image));
}

}  // namespace pk7::tools
