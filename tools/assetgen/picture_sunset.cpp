// "tolvane2.jpg": the sun setting over open water. A sky from violet to gold with banks of
// cloud lit from below, a low island on the horizon, and a sea whose waves, seen in
// perspective, mirror the sky and break the sun's reflection into a glittering path.
#include <cmath>

#include "tools/assetgen/noise.h"
#include "tools/assetgen/pictures.h"

namespace tools::assetgen {

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr float kHorizon = 0.6f;  // fraction of the height
constexpr float kSunX = 0.44f, kSunY = 0.52f;
constexpr float kSunRadius = 0.045f;

Rgb sky(float u, float v) {
    float h = clamp01(v / kHorizon);  // 0 at the top, 1 at the horizon
    Rgb c = h < 0.45f  ? mix(hex(0x2A1E4A), hex(0x8A3E6E), h / 0.45f)
            : h < 0.8f ? mix(hex(0x8A3E6E), hex(0xF07A3C), (h - 0.45f) / 0.35f)
                       : mix(hex(0xF07A3C), hex(0xFFD27A), (h - 0.8f) / 0.2f);
    float dx = (u - kSunX) * 1.333f, dy = v - kSunY;
    float d = std::sqrt(dx * dx + dy * dy);
    c = c + hex(0xFFC070) * (0.6f * std::exp(-d * 9.0f) + 0.3f * std::exp(-d * 2.5f));
    c = mix(c, hex(0xFFF4D8), smoothstep(kSunRadius, kSunRadius * 0.85f, d));
    // Clouds: long horizontal banks; dark violet bodies with gold undersides near the sun.
    float n = fbm(u * 2.2f, v * 9.0f, 6, 21);
    float cover = smoothstep(0.5f, 0.68f, n) * smoothstep(0.0f, 0.1f, v) * smoothstep(kHorizon, kHorizon - 0.15f, v);
    float under = clamp01((fbm(u * 2.2f, (v + 0.012f) * 9.0f, 6, 21) - n) * 12.0f);
    Rgb body = mix(hex(0x4A2A55), hex(0xB0506A), h);
    Rgb edge = hex(0xFFB060) * (0.6f + 0.8f * std::exp(-d * 3.0f));
    return mix(c, mix(body, edge, under), cover * 0.9f);
}

}  // namespace

Image paintSeaSunset() {
    Image img(kWidth, kHeight, 3);
    for (int y = 0; y < kHeight; ++y) {
        float v = (y + 0.5f) / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            float u = (x + 0.5f) / kWidth;
            Rgb c;
            if (v < kHorizon) {
                c = sky(u, v);
                // An island: a soft hump with trees, left of the sun.
                float hump = 0.028f * std::exp(-std::pow((u - 0.18f) / 0.09f, 2.0f)) +
                             0.012f * std::exp(-std::pow((u - 0.29f) / 0.05f, 2.0f));
                hump += 0.004f * (fbm(u * 80.0f, 0.5f, 3, 22) - 0.5f) * (hump > 0.003f);
                if (v > kHorizon - hump) c = mix(hex(0x24142E), c, 0.12f);
            } else {
                // Perspective: depth grows as the row nears the horizon.
                float below = v - kHorizon + 0.002f;
                float depth = 0.06f / below;
                float wx = (u - 0.5f) * depth * 6.0f;
                float wz = depth * 2.0f;
                float wave = fbm(wx * 1.5f, wz * 6.0f, 5, 31) - 0.5f;
                float ripple = fbm(wx * 5.0f, wz * 20.0f, 3, 32) - 0.5f;
                // Mirror the sky about the horizon, displaced by the wave slope.
                float mv = kHorizon - below * (1.0f + 3.0f * wave) - 0.01f;
                float mu = u + ripple * 0.02f;
                Rgb reflected = sky(mu, std::max(0.0f, mv));
                Rgb deep = hex(0x1A1030);
                float fres = 0.35f + 0.5f * std::exp(-below * 12.0f);
                c = mix(deep, reflected, fres);
                // The sun's path: bright where a wave faces the sun, widening towards the viewer.
                float path = std::exp(-std::pow((u - kSunX) / (0.02f + below * 0.35f), 2.0f));
                float glint = smoothstep(0.15f, 0.35f, wave + 0.6f * ripple);
                c = c + hex(0xFFD890) * (path * glint * 1.3f);
            }
            // Vignette, as a lens would.
            float vx = u - 0.5f, vy = v - 0.5f;
            c = c * (1.0f - 0.45f * (vx * vx + vy * vy));
            img.set(x, y, c);
        }
    }
    return img;
}

}  // namespace tools::assetgen
