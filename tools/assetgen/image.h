// A picture being painted: floating-point channels in 0..1, row 0 at the top, and the little
// colour arithmetic the painters share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tools::assetgen {

struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a * (1.0f - t) + b * t; }
inline Rgb hex(uint32_t v) { return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f}; }

inline float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Channels interleaved per pixel: 3 (RGB) or 4 (RGBA, alpha not premultiplied).
struct Image {
    int width = 0, height = 0, channels = 3;
    std::vector<float> data;

    Image(int w, int h, int c) : width(w), height(h), channels(c), data(static_cast<size_t>(w) * h * c, 0.0f) {}
    float* at(int x, int y) { return &data[(static_cast<size_t>(y) * width + x) * channels]; }
    const float* at(int x, int y) const { return &data[(static_cast<size_t>(y) * width + x) * channels]; }
    void set(int x, int y, Rgb c) {
        float* p = at(x, y);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    Rgb get(int x, int y) const {
        const float* p = at(x, y);
        return {p[0], p[1], p[2]};
    }
    // 8-bit samples, rounded, clamped, with an ordered dither so smooth skies do not band.
    std::vector<uint8_t> bytes() const;
};

// One channel of coverage or intensity, for text, glows and masks.
struct Plane {
    int width = 0, height = 0;
    std::vector<float> v;
    Plane(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0.0f) {}
    float& at(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
    float at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
    // Three box passes each way: close to a Gaussian of the given radius in pixels.
    Plane blurred(int radius) const;
};

}  // namespace tools::assetgen
