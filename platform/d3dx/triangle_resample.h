// Triangle-filter resampling of pictures with 8-bit channels, separable, in fixed point.
//
// The kernel is the tent max(0, 1 - |t|): over one source texel on either side when enlarging
// (bilinear), widened to 1/scale source texels when shrinking, so every source texel counts.
// Texel centres map onto texel centres ((i + 0.5) · in / out); taps beyond an edge fold onto the
// edge texel. Weights are 14-bit integers summing exactly to 1 (the result of a flat area is
// that area); the vertical pass keeps 7 fractional bits for the horizontal one, which rounds
// to nearest. Channels are filtered independently (1 to 4 of them, interleaved).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::d3dx {

// False when working memory is not there.
bool resampleTriangle8(const std::uint8_t* source, int sourceWidth, int sourceHeight, size_t sourcePitch,
                       std::uint8_t* target, int targetWidth, int targetHeight, size_t targetPitch, int channels);

}  // namespace platform::d3dx
