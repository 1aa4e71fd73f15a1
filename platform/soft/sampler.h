// Texture sampling from one A8R8G8B8 level: texel centres at (i + 0.5) / size, wrap, mirror or
// clamp addressing, point or bilinear with 8 bits of sub-texel weight.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/soft/color_math.h"
#include "platform/soft/pixel_state.h"

namespace platform::soft {

inline int addressTexel(int i, int size, DWORD mode, bool pow2) {
    switch (mode) {
        case D3DTADDRESS_WRAP:
            if (pow2) return i & (size - 1);
            i %= size;
            return i < 0 ? i + size : i;
        case D3DTADDRESS_MIRROR: {
            const int period = 2 * size;
            int m = i % period;
            if (m < 0) m += period;
            return m < size ? m : period - 1 - m;
        }
        default:  // clamp; border is taken as clamp
            return std::clamp(i, 0, size - 1);
    }
}

// Texture coordinate to 24.8 fixed point in texels, kept far from int overflow (a coordinate
// that large has no meaningful texel anyway).
inline int toFixedTexel(float coordinate, int size, float offset) {
    float f = coordinate * static_cast<float>(size * 256) - offset;
    f = clampf(f, -1.0e9f, 1.0e9f);
    const int i = static_cast<int>(f);
    return i - (static_cast<float>(i) > f);  // floor
}

inline std::uint32_t samplePoint(const SampledLevel& l, float u, float v, DWORD addressU, DWORD addressV) {
    const int x = addressTexel(toFixedTexel(u, l.width, 0.0f) >> 8, l.width, addressU, l.pow2);
    const int y = addressTexel(toFixedTexel(v, l.height, 0.0f) >> 8, l.height, addressV, l.pow2);
    return l.texels[static_cast<std::size_t>(y) * l.width + x] | l.alphaFill;
}

inline std::uint32_t sampleBilinear(const SampledLevel& l, float u, float v, DWORD addressU, DWORD addressV) {
    // Half a texel back, so that a coordinate on a texel centre weighs that texel alone.
    const int fu = toFixedTexel(u, l.width, 128.0f);
    const int fv = toFixedTexel(v, l.height, 128.0f);
    const int x0 = addressTexel(fu >> 8, l.width, addressU, l.pow2);
    const int x1 = addressTexel((fu >> 8) + 1, l.width, addressU, l.pow2);
    const int y0 = addressTexel(fv >> 8, l.height, addressV, l.pow2);
    const int y1 = addressTexel((fv >> 8) + 1, l.height, addressV, l.pow2);
    const std::uint32_t* row0 = l.texels + static_cast<std::size_t>(y0) * l.width;
    const std::uint32_t* row1 = l.texels + static_cast<std::size_t>(y1) * l.width;
    const auto wx = static_cast<std::uint32_t>(fu & 255), wy = static_cast<std::uint32_t>(fv & 255);
    // Channels blend apart and equal values blend to themselves, so filling alpha afterwards
    // gives what filling each texel would.
    return lerpColor(lerpColor(row0[x0], row0[x1], wx), lerpColor(row1[x0], row1[x1], wx), wy) | l.alphaFill;
}

}  // namespace platform::soft
