// Per-channel arithmetic on packed A8R8G8B8 values, two channels per 32-bit multiply.
#pragma once

#include <cstdint>

namespace platform::soft {

// Clamps to lo..hi; NaN gives lo, so a float-to-int conversion after it is always defined.
inline float clampf(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// a + (b − a)·f/256 per channel rounded to nearest, as Direct3D devices filter and fog; f in
// 0..256 (0 gives a, 256 gives b). A lane holds at most 255·256 + 128: no carry into the next.
inline std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// x·y/255 rounded, exact for 8-bit x and y (so 255 is the identity).
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t p = x * y + 128;
    return (p + (p >> 8)) >> 8;
}

inline std::uint32_t channelOf(std::uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

inline std::uint32_t pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Per-channel a·b/255.
inline std::uint32_t modulate(std::uint32_t a, std::uint32_t b) {
    return pack(mul255(channelOf(a, 24), channelOf(b, 24)), mul255(channelOf(a, 16), channelOf(b, 16)),
                mul255(channelOf(a, 8), channelOf(b, 8)), mul255(channelOf(a, 0), channelOf(b, 0)));
}

// Per-channel min(a + b, 255).
inline std::uint32_t addSaturate(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    const std::uint32_t ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
    // A carry into bit 8 of a lane means the lane overflowed: fill it with ones.
    const std::uint32_t rbSat = (rb | (0x01000100u - ((rb >> 8) & 0x00010001u))) & 0x00FF00FFu;
    const std::uint32_t agSat = (ag | (0x01000100u - ((ag >> 8) & 0x00010001u))) & 0x00FF00FFu;
    return rbSat | agSat << 8;
}

}  // namespace platform::soft
