// Small image files made in memory for the texture loader's tests, benchmark and fuzz seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// A JPEG of 1 (grey), 3 (RGB) or 4 (CMYK) components; `texel` writes one texel's components.
Bytes jpeg(int width, int height, int components, const std::function<void(int x, int y, std::uint8_t* out)>& texel,
           int quality = 90);

struct PngLayout {
    int width = 1;
    int height = 1;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    Bytes samples;       // rows as the file holds them (packed below 8 bits, 16-bit big-endian)
    Bytes palette;       // r, g, b triples
    Bytes paletteAlpha;  // tRNS for a palette
    bool greyOrColourKey = false;  // tRNS for grey or RGB, with the key below
    std::uint16_t key[3] = {0, 0, 0};
    double gamma = 0;    // gAMA when not 0
    int srgbIntent = -1;  // sRGB when 0..3
    bool interlaced = false;
};
Bytes png(const PngLayout& layout);

// The CRC-32 of a block, as archives and PNG chunks use it.
std::uint32_t crc32(const std::uint8_t* data, size_t size);

}  // namespace fixtures
