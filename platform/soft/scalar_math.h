// Scalar helpers shared by triangle set-up, the span finder and both pixel pipelines (scalar and
// AVX2), so the rules they must agree on are written once. Plain inline code: the AVX2 file
// includes it too, and no function here may get an AVX2 body.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/soft/color_math.h"
#include "platform/soft/render_target.h"
#include "platform/soft/setup.h"

namespace platform::soft {

// ⌊n / d⌋ for d > 0, n of either sign (C++ division truncates towards zero).
inline std::int64_t floorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// ⌈n / d⌉ for d > 0.
inline std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return -floorDiv(-n, d); }

// ⌊log2 x⌋ from the float's exponent: exact for normal x > 0; +∞ gives 128, zero and
// subnormals −127. Callers pass x > 1.
inline int floorLog2(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int>((bits >> 23) & 0xFF) - 127;
}

// log2 of a power of two (a texture side), v > 0.
inline int log2OfPowerOfTwo(int v) { return __builtin_ctz(static_cast<unsigned>(v)); }

// ρ² for a pixel whose level-0 texel coordinates change by (ux, vx) along x and (uy, vy) along
// y: the larger squared length (NaN when the x pair is NaN, so that pixel is magnified).
inline float rho2Of(float ux, float vx, float uy, float vy) {
    const float x = ux * ux + vx * vx, y = uy * uy + vy * vy;
    return x < y ? y : x;
}

// ρ² over a triangle whose u and v are affine (the same q at its three vertices, w = 1/q): the
// derivatives are the plane slopes of s and t scaled by w, the same at every pixel.
inline float affineRho2(const Triangle& t, float w, float width0, float height0) {
    return rho2Of(t.s.ax * w * width0, t.t.ax * w * height0, t.s.ay * w * width0, t.t.ay * w * height0);
}

// The mip level the point mip filter samples for ρ² = rho2 (ρ in level-0 texels, λ = log2 ρ):
// round(λ) = ⌊(log2 ρ² + 1) / 2⌋ = ⌊⌊log2 2ρ²⌋ / 2⌋, at most lastLevel. 0 when the texture is
// magnified (ρ <= 1) or rho2 is NaN.
inline int nearestMipLevel(float rho2, int lastLevel) {
    if (!(rho2 > 1.0f)) return 0;
    const int level = floorLog2(2.0f * rho2) >> 1;
    return level < lastLevel ? level : lastLevel;
}

// A depth 0..1 as the D24 value the pipelines test and store: clamped (NaN gives 0), scaled to
// kDepthMax and rounded, in float arithmetic. The AVX2 pipeline does the same eight at a time.
inline std::uint32_t toDepth(float z) {
    return static_cast<std::uint32_t>(clampf(z, 0.0f, 1.0f) * static_cast<float>(kDepthMax) + 0.5f);
}

}  // namespace platform::soft
