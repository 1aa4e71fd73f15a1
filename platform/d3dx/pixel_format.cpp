// The layout table and the generic (unpack, convert, repack) texel path.
#include "platform/d3dx/pixel_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::d3dx {
namespace {

// Rows read like the formats' names, lowest bits first in memory.
//                           format                bytes  r        g        b        a        l        x
constexpr FormatLayout kLayouts[] = {
    {D3DFMT_A8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}, {}, {}},
    {D3DFMT_X8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {}, {}, {24, 8}},
    {D3DFMT_A8B8G8R8, 4, {0, 8}, {8, 8}, {16, 8}, {24, 8}, {}, {}},
    {D3DFMT_X8B8G8R8, 4, {0, 8}, {8, 8}, {16, 8}, {}, {}, {24, 8}},
    {D3DFMT_R8G8B8, 3, {16, 8}, {8, 8}, {0, 8}, {}, {}, {}},
    {D3DFMT_A16B16G16R16, 8, {0, 16}, {16, 16}, {32, 16}, {48, 16}, {}, {}},
    {D3DFMT_L8, 1, {}, {}, {}, {}, {0, 8}, {}},
    {D3DFMT_A8L8, 2, {}, {}, {}, {8, 8}, {0, 8}, {}},
    {D3DFMT_L16, 2, {}, {}, {}, {}, {0, 16}, {}},
    {D3DFMT_A8, 1, {}, {}, {}, {0, 8}, {}, {}},
    {D3DFMT_R5G6B5, 2, {11, 5}, {5, 6}, {0, 5}, {}, {}, {}},
    {D3DFMT_X1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {}, {}, {15, 1}},
    {D3DFMT_A1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}, {}, {}},
    {D3DFMT_A4R4G4B4, 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}, {}, {}},
};

// 4 × 4 Bayer matrix: thresholds (i + 0.5) / 16 spread so that neighbours differ most.
constexpr std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A little-endian load of 1 to 8 bytes into the low end of a 64-bit value, matching the shifts in
// the layout table.
std::uint64_t loadTexel(const std::uint8_t* texel, unsigned bytes) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) value |= std::uint64_t{texel[i]} << (8 * i);
    return value;
}

void storeTexel(std::uint8_t* texel, unsigned bytes, std::uint64_t value) {
    for (unsigned i = 0; i < bytes; ++i) texel[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// All ones across the field's width: 31 for 5 bits, 65535 for 16.
std::uint64_t fieldMax(BitField field) { return (std::uint64_t{1} << field.bits) - 1; }

// Scales the field's value to 0..1: 16 in a 5-bit field reads as 16 / 31 ≈ 0.516.
float readField(std::uint64_t texel, BitField field) {
    return static_cast<float>((texel >> field.shift) & fieldMax(field)) / static_cast<float>(fieldMax(field));
}

// Adds the threshold before flooring, so 0.5 rounds to nearest: 0.5 in 5 bits scales to 15.5, and
// adding 0.5 floors to 16. Values are clamped to 0..1 and the result is capped at the field's
// maximum; a missing field contributes 0.
std::uint64_t quantize(float value, BitField field, float threshold) {
    if (!field.bits) return 0;
    float scaled = std::clamp(value, 0.0f, 1.0f) * static_cast<float>(fieldMax(field));
    auto q = static_cast<std::uint64_t>(std::floor(scaled + threshold));
    return std::min(q, fieldMax(field)) << field.shift;
}

// Bits the source gives a target channel: luminance feeds colour and colour feeds luminance.
unsigned colourBits(const FormatLayout& layout) { return layout.l.bits ? layout.l.bits : layout.g.bits; }

// A target that lacks the channel is not counted as losing bits.
bool loses(unsigned sourceBits, unsigned targetBits) { return targetBits && sourceBits > targetBits; }

}  // namespace

// A linear search of the table; anything not listed gives null.
const FormatLayout* findLayout(D3DFORMAT format) {
    for (const FormatLayout& layout : kLayouts)
        if (layout.format == format) return &layout;
    return nullptr;
}

std::span<const FormatLayout> allLayouts() { return kLayouts; }

// Tries bytes, then words. Every present field, X included, must be exactly that wide and start on
// such a boundary. A8R8G8B8 and L8 give 1, L16 and A16B16G16R16 give 2, and R5G6B5 and X1R5G5B5
// give 0.
unsigned wholeChannelBytes(const FormatLayout& layout) {
    for (unsigned width : {8u, 16u}) {
        bool whole = true;
        for (BitField field : {layout.r, layout.g, layout.b, layout.a, layout.l, layout.x})
            if (field.bits && (field.bits != width || field.shift % width)) whole = false;
        if (whole) return width / 8;
    }
    return 0;
}

Texel readTexel(const FormatLayout& layout, const std::uint8_t* texel) {
    std::uint64_t value = loadTexel(texel, layout.bytesPerPixel);
    // Colour channels the format lacks read as 0.
    Texel result{0, 0, 0, 1};
    if (layout.l.bits) {
        // Luminance is copied into all three colour channels.
        result.r = result.g = result.b = readField(value, layout.l);
    } else {
        if (layout.r.bits) result.r = readField(value, layout.r);
        if (layout.g.bits) result.g = readField(value, layout.g);
        if (layout.b.bits) result.b = readField(value, layout.b);
    }
    if (layout.a.bits) result.a = readField(value, layout.a);
    return result;
}

void writeTexel(const FormatLayout& layout, std::uint8_t* texel, const Texel& value, float threshold) {
    // Fields the layout lacks quantize to 0, so the same OR of four channels serves every format.
    std::uint64_t packed = quantize(value.r, layout.r, threshold) | quantize(value.g, layout.g, threshold) |
                           quantize(value.b, layout.b, threshold) | quantize(value.a, layout.a, threshold);
    if (layout.l.bits) packed |= quantize(0.299f * value.r + 0.587f * value.g + 0.114f * value.b, layout.l, threshold);
    if (layout.x.bits) packed |= fieldMax(layout.x) << layout.x.shift;
    storeTexel(texel, layout.bytesPerPixel, packed);
}

void convertTexels(const FormatLayout& from, const std::uint8_t* source, size_t sourcePitch, const FormatLayout& to,
                   std::uint8_t* target, size_t targetPitch, UINT width, UINT height, bool dither) {
    // Equal formats skip unpacking and copy width × bytes per texel of each row, leaving any row
    // padding untouched.
    if (from.format == to.format) {
        for (UINT y = 0; y < height; ++y)
            std::memcpy(target + y * targetPitch, source + y * sourcePitch, size_t{width} * to.bytesPerPixel);
        return;
    }
    // One threshold for all channels, so dithering applies only where some channel loses bits
    // (colour into luminance always does).
    bool lossy =
        loses(colourBits(from), colourBits(to)) || loses(from.a.bits, to.a.bits) || (to.l.bits && !from.l.bits);
    for (UINT y = 0; y < height; ++y) {
        const std::uint8_t* in = source + y * sourcePitch;
        std::uint8_t* out = target + y * targetPitch;
        for (UINT x = 0; x < width; ++x) {
            // The Bayer cell comes from the texel's position modulo 4. At row 0, column 0 the
            // threshold is 0.5 / 16 ≈ 0.031, and at row 1, column 2 it is 14.5 / 16 ≈ 0.906.
            // Without dithering, or when no channel loses bits, 0.5 rounds to nearest.
            float threshold = dither && lossy ? (kBayer[y & 3][x & 3] + 0.5f) / 16.0f : 0.5f;
            // Every texel passes through float, so any pair of formats in the table converts
            // without special cases.
            writeTexel(to, out, readTexel(from, in), threshold);
            in += from.bytesPerPixel;
            out += to.bytesPerPixel;
        }
    }
}

}  // namespace platform::d3dx
