// Writing pictures: JPEG through libjpeg, PNG through libpng. Both write to a temporary file
// renamed into place, so a failed run never leaves a half-written asset behind. Neither adds a
// time stamp: the same picture gives the same bytes.
#pragma once

#include <string>

#include "tools/assetgen/image.h"

namespace tools::assetgen {

// Colour JPEG (3 components) at the given quality (1..100); the image must be RGB.
bool writeJpeg(const std::string& path, const Image& image, int quality, std::string* error);
// 8-bit PNG: RGB for 3 channels, RGB with alpha for 4.
bool writePng(const std::string& path, const Image& image, std::string* error);

}  // namespace tools::assetgen
