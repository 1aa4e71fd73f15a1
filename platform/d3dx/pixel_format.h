// Texel layouts of the formats the loader can write, and conversion between them.
//
// A layout lists each channel as a bit field of a little-endian texel of 1 to 8 bytes. Luminance
// read into colour gives grey; colour written to luminance uses the Rec. 601 weights; a missing
// alpha reads as opaque; unused (X) bits are written as ones.
//
// Conversion rounds to nearest, except where `dither` is set and the target channel has fewer
// bits than the source one: there a 4 × 4 ordered (Bayer) threshold replaces the rounding, so
// smooth gradients keep their average instead of banding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/d3d9.h"

namespace platform::d3dx {

struct BitField {
    std::uint8_t shift = 0;
    std::uint8_t bits = 0;  // 0: the format has no such channel
};

struct FormatLayout {
    D3DFORMAT format;
    std::uint8_t bytesPerPixel;
    BitField r, g, b, a, l, x;
};

// The layout of `format`, or null for a format the loader cannot write.
const FormatLayout* findLayout(D3DFORMAT format);
// Every writable format, in the order ties are broken when choosing a substitute.
std::span<const FormatLayout> allLayouts();

// Channels of 8 bits on byte boundaries (or of 16 on 16-bit boundaries): filters may then work
// on the bytes (words) without unpacking. 0 when the layout is packed in other ways.
unsigned wholeChannelBytes(const FormatLayout& layout);

struct Texel {
    float r, g, b, a;  // 0..1
};

Texel readTexel(const FormatLayout& layout, const std::uint8_t* texel);
// `threshold` per channel in 0..1: 0.5 rounds to nearest; dithering passes a pattern value.
void writeTexel(const FormatLayout& layout, std::uint8_t* texel, const Texel& value, float threshold);

// Converts a width × height block between layouts (a plain row copy when they are equal).
void convertTexels(const FormatLayout& from, const std::uint8_t* source, size_t sourcePitch, const FormatLayout& to,
                   std::uint8_t* target, size_t targetPitch, UINT width, UINT height, bool dither);

}  // namespace platform::d3dx
