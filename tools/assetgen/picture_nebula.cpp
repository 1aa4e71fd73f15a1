// "tolvane4.jpg": a nebula. Gas from noise warped through two layers of itself (the warp makes
// the filaments and swirls), coloured from deep blue through magenta to gold, crossed by dark
// dust lanes, over a field of stars of many sizes with a few bright ones flaring.
#include <cmath>

#include "tools/assetgen/noise.h"
#include "tools/assetgen/pictures.h"

namespace tools::assetgen {

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr float kCell = 6.0f;  // star lattice spacing, pixels

Rgb palette(float t) {
    const Rgb stops[] = {hex(0x05060F), hex(0x1A2A6C), hex(0x7A2A8C), hex(0xE0557A), hex(0xFFC46B), hex(0xFFF3D6)};
    t = clamp01(t) * 5.0f;
    int i = std::min(4, static_cast<int>(t));
    return mix(stops[i], stops[i + 1], t - i);
}

// Stars from a jittered lattice: at most one per cell, most faint, a few large with spikes.
Rgb starsAt(float px, float py) {
    Rgb c;
    int cx = static_cast<int>(std::floor(px / kCell)), cy = static_cast<int>(std::floor(py / kCell));
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            int gx = cx + dx, gy = cy + dy;
            float pick = hashUnit(gx, gy, 61);
            if (pick > 0.16f) continue;
            float sx = (gx + hashUnit(gx, gy, 62)) * kCell, sy = (gy + hashUnit(gx, gy, 63)) * kCell;
            float b = std::pow(hashUnit(gx, gy, 64), 6.0f);  // mostly dim
            float size = 0.45f + 1.6f * b;
            float ddx = px - sx, ddy = py - sy;
            float d2 = ddx * ddx + ddy * ddy;
            float core = std::exp(-d2 / (size * size)) * (0.35f + 1.5f * b);
            float spikes = 0.0f;
            if (b > 0.7f) {
                spikes = (std::exp(-std::fabs(ddx) * 1.2f) * std::exp(-std::fabs(ddy) * 0.12f) +
                          std::exp(-std::fabs(ddy) * 1.2f) * std::exp(-std::fabs(ddx) * 0.12f)) *
                         b * 0.5f;
            }
            float tint = hashUnit(gx, gy, 65);
            Rgb colour = tint < 0.3f ? hex(0xAFC8FF) : tint < 0.8f ? hex(0xFFFFFF) : hex(0xFFD9A8);
            c = c + colour * (core + spikes);
        }
    }
    return c;
}

}  // namespace

Image paintNebula() {
    Image img(kWidth, kHeight, 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float u = (x + 0.5f) / kHeight * 2.2f, v = (y + 0.5f) / kHeight * 2.2f;
            float qx = fbm(u, v, 5, 71), qy = fbm(u + 5.2f, v + 1.3f, 5, 72);
            float rx = fbm(u + 3.0f * qx + 1.7f, v + 3.0f * qy + 9.2f, 5, 73);
            float ry = fbm(u + 3.0f * qx + 8.3f, v + 3.0f * qy + 2.8f, 5, 74);
            float f = fbm(u + 3.0f * rx, v + 3.0f * ry, 6, 75);
            // Brightest along a diagonal band, as the glow of a galaxy's plane would be.
            float band = std::exp(-std::pow((v - 0.55f * u - 0.35f) * 1.6f, 2.0f));
            float gas = clamp01((f - 0.36f) * 2.0f) * (0.25f + 0.8f * band);
            Rgb c = palette(gas * (0.75f + 0.4f * rx));
            // Cooler wisps where the second warp layer leads.
            c = c + hex(0x2E6FA8) * (0.35f * smoothstep(0.55f, 0.8f, ry) * band);
            // Dust lanes darken gas and stars behind them alike.
            float dust = smoothstep(0.58f, 0.72f, fbm(u * 1.7f + 2.0f * qy, v * 1.7f, 6, 76));
            Rgb s = starsAt(x + 0.5f, y + 0.5f);
            c = mix(c + s, hex(0x07060F), 0.85f * dust * band);
            img.set(x, y, c);
        }
    }
    return img;
}

}  // namespace tools::assetgen
