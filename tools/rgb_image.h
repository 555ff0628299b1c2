// A true-colour picture for the tools' PNG files: filled boxes, lines and the 8x8 code page 437
// glyphs of the station's screen. Everything drawn is clipped to the picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pk7::tools {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb BLACK_RGB{0, 0, 0};
inline constexpr Rgb WHITE_RGB{255, 255, 255};

class RgbImage {
  public:
    RgbImage(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;
    void set(int x, int y, Rgb colour);

    // `width` x `height` pixels from (x, y).
    void fillBox(int x, int y, int width, int height, Rgb colour);
    // Both end points drawn.
    void drawLine(int x1, int y1, int x2, int y2, Rgb colour);
    // Code page 437 text from its top-left corner, 8 pixels a character, transparent.
    void drawText(int x, int y, std::string_view cp437, Rgb colour);

    const std::vector<std::uint8_t>& rgbRows() const { return pixels_; }

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;  // row by row, R G B
};

// The picture as the bytes of a PNG file (8-bit RGB).
std::string encodePng(const RgbImage& image);

// Writes the PNG atomically (temporary file beside, flushed, renamed).
void writePngFile(const std::filesystem::path& path, const RgbImage& image);

}  // namespace pk7::tools
