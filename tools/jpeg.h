// The tools' JPEG pictures (libjpeg-turbo): the network's viewers take JPEG.
#pragma once

#include <string>

#include "tools/rgb_image.h"

namespace pk7::tools {

// Baseline JPEG, no chroma subsampling so that small coloured cells keep their colour.
inline constexpr int JPEG_QUALITY = 92;

// The picture as the bytes of a JPEG file; std::runtime_error with the library's message.
std::string encodeJpeg(const RgbImage& image, int quality = JPEG_QUALITY);

}  // namespace pk7::tools
