// "tolvane.jpg": layered mountain ridges at dawn. Each ridge is a skyline from ridged noise;
// nearer ridges are darker and sharper, farther ones fade into the sky's colour, and mist pools
// at the foot of every ridge. The sun sits low behind the third ridge.
#include <cmath>

#include "tools/assetgen/noise.h"
#include "tools/assetgen/pictures.h"

namespace tools::assetgen {

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kRidges = 6;
constexpr float kSunX = 0.63f, kSunY = 0.47f;

Rgb skyAt(float u, float v) {
    // v: 0 at the top. Deep blue overhead through violet to a warm band at the horizon.
    Rgb top = hex(0x1B2450), mid = hex(0x6A5A8C), low = hex(0xF2A87A), glow = hex(0xFFE2B0);
    Rgb c = v < 0.35f ? mix(top, mid, v / 0.35f) : mix(mid, low, smoothstep(0.35f, 0.62f, v));
    float dx = (u - kSunX) * 1.333f, dy = v - kSunY;
    float d = std::sqrt(dx * dx + dy * dy);
    c = c + glow * (0.55f * std::exp(-d * 6.0f) + 0.25f * std::exp(-d * 1.8f));
    if (d < 0.035f) c = mix(c, hex(0xFFF6E0), smoothstep(0.035f, 0.03f, d));
    // Thin high clouds, stretched sideways and lit from below near the sun.
    float cloud = fbm(u * 3.0f, v * 14.0f, 5, 11);
    float band = smoothstep(0.52f, 0.72f, cloud) * smoothstep(0.05f, 0.2f, v) * smoothstep(0.5f, 0.3f, v);
    Rgb lit = mix(hex(0x8E6A9A), hex(0xFFC89A), std::exp(-std::fabs(u - kSunX) * 2.5f));
    return mix(c, lit, band * 0.7f);
}

float ridgeTop(int i, float u) {
    float base = 0.50f + 0.075f * i;
    float amp = 0.22f - 0.02f * i;
    float n = ridged(u * (1.6f + 0.5f * i) + 3.1f * i, 0.37f * i, 6, 200 + i);
    return base - amp * (n - 0.35f);
}

}  // namespace

Image paintMountainDawn() {
    Image img(kWidth, kHeight, 3);
    const Rgb far = hex(0x9E86B0), near = hex(0x141028), mist = hex(0xF4C9B0);
    for (int y = 0; y < kHeight; ++y) {
        float v = (y + 0.5f) / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            float u = (x + 0.5f) / kWidth;
            Rgb c = skyAt(u, v);
            // Paint far to near; each ridge covers what is behind it.
            for (int i = 0; i < kRidges; ++i) {
                float top = ridgeTop(i, u);
                if (v < top) continue;
                float depth = static_cast<float>(i) / (kRidges - 1);
                Rgb body = mix(far, near, std::pow(depth, 0.8f));
                // A thin rim of sunlight along the far crests, strongest nearest the sun.
                float rim = (1.0f - depth) * 0.35f * std::exp(-std::fabs(u - kSunX) * 3.0f);
                body = body + hex(0xFFB080) * rim * std::exp(-(v - top) * 900.0f);
                // Texture: faint streaks of rock and forest, stronger on the near ridges.
                float grain = fbm(u * 40.0f, v * 90.0f, 4, 300 + i) - 0.5f;
                body = body * (1.0f + grain * 0.35f * depth);
                // Mist rising from the valley below this ridge.
                float below = v - top;
                float haze = smoothstep(0.02f, 0.16f, below) * (0.75f - 0.5f * depth);
                haze *= 0.7f + 0.3f * fbm(u * 6.0f + i, v * 20.0f, 4, 400 + i);
                c = mix(body, mist, clamp01(haze));
            }
            img.set(x, y, c);
        }
    }
    return img;
}

}  // namespace tools::assetgen
