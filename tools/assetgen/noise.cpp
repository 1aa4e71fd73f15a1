// Hash and value noise.
#include "tools/assetgen/noise.h"

#include <cmath>

namespace tools::assetgen {

uint32_t hash3(int32_t x, int32_t y, int32_t z) {
    // Integer mixing in the style of a murmur finaliser: every input bit reaches every output bit.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 static_cast<uint32_t>(z) * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float hashUnit(int32_t x, int32_t y, int32_t z) { return static_cast<float>(hash3(x, y, z) >> 8) / 16777216.0f; }

float valueNoise(float x, float y, int32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    float tx = x - fx, ty = y - fy;
    // Quintic fade: continuous second derivative, so shading from the noise has no creases.
    float ux = tx * tx * tx * (tx * (tx * 6.0f - 15.0f) + 10.0f);
    float uy = ty * ty * ty * (ty * (ty * 6.0f - 15.0f) + 10.0f);
    float a = hashUnit(ix, iy, seed), b = hashUnit(ix + 1, iy, seed);
    float c = hashUnit(ix, iy + 1, seed), d = hashUnit(ix + 1, iy + 1, seed);
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

namespace {

template <typename Layer>
float fractal(float x, float y, int octaves, int32_t seed, Layer layer) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * layer(valueNoise(x, y, seed + o * 131));
        norm += amp;
        // Rotate by about 37 degrees and double the frequency.
        float nx = 1.6f * x - 1.2f * y + 17.3f;
        float ny = 1.2f * x + 1.6f * y - 9.1f;
        x = nx;
        y = ny;
        amp *= 0.5f;
    }
    return sum / norm;
}

}  // namespace

float fbm(float x, float y, int octaves, int32_t seed) {
    return fractal(x, y, octaves, seed, [](float n) { return n; });
}

float ridged(float x, float y, int octaves, int32_t seed) {
    return fractal(x, y, octaves, seed, [](float n) { return 1.0f - std::fabs(2.0f * n - 1.0f); });
}

}  // namespace tools::assetgen
