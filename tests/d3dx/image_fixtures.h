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
    Bytes samples;                 // rows as the file holds them (packed below 8 bits, 16-bit big-endian)
    Bytes palette;                 // r, g, b triples
    Bytes paletteAlpha;            // tRNS for a palette
    bool greyOrColourKey = false;  // tRNS for grey or RGB, with the key below
    std::uint16_t key[3] = {0, 0, 0};
    double gamma = 0;     // gAMA when not 0
    int srgbIntent = -1;  // sRGB when 0..3
    bool interlaced = false;
};
Bytes png(const PngLayout& layout);

// A PNG written row by row (no whole image in memory), unfiltered at zlib level 1: large
// pictures made quickly. `row` fills one row of samples as the file holds them.
Bytes pngRows(int width, int height, int colourType, int bitDepth,
              const std::function<void(int y, std::uint8_t* row)>& row);

// A portable pixmap: "P3", "P6" (RGB samples) or "P2", "P5" (grey), with a comment in the header.
Bytes ppm(const char* magic, int width, int height, unsigned maxValue, const std::vector<unsigned>& samples);

struct TgaLayout {
    int imageType = 2;  // 1 colour-mapped, 2 true-colour, 3 grey; +8 run-length
    int width = 2;
    int height = 2;
    int depth = 24;
    int descriptor = 0;  // alpha bits; 0x10 right-to-left, 0x20 top-down
    int mapFirst = 0;
    int mapEntryBits = 0;
    Bytes map;   // colour map entries as stored
    Bytes id;    // the image ID field
    Bytes body;  // texels or packets as stored
};
Bytes tga(const TgaLayout& layout);

struct DdsLayout {
    int width = 2;
    int height = 2;
    int mipLevels = 0;                // 0: no mip count in the header
    std::uint32_t pixelFlags = 0x40;  // DDPF_*: 0x1 alpha pixels, 0x2 alpha, 0x4 code, 0x40 RGB, 0x20000 luminance
    const char* code = nullptr;       // four characters when pixelFlags has 0x4
    std::uint32_t codeNumber = 0;     // or a format number as the code
    int bitCount = 32;
    std::uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};  // red, green, blue, alpha
    Bytes data;                                            // the levels as stored
};
Bytes dds(const DdsLayout& layout);

// The CRC-32 of a block, as archives and PNG chunks use it.
std::uint32_t crc32(const std::uint8_t* data, size_t size);

}  // namespace fixtures
