// "noe_kult.png": the title card, shown stretched over the whole screen before the music
// drops. A night sky with an aurora over dark hills; the title in large letters with a glow,
// a subtitle, and the credits along the bottom.
#include <cmath>

#include "tools/assetgen/noise.h"
#include "tools/assetgen/pictures.h"
#include "tools/assetgen/text.h"

namespace tools::assetgen {

namespace {

constexpr int kWidth = 640, kHeight = 480;

Rgb background(int x, int y) {
    float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
    Rgb c = mix(hex(0x050816), hex(0x1C1238), v);
    // Aurora: curtains of light hanging from a wavy upper edge, fading downwards.
    float edge = 0.12f + 0.08f * std::sin(u * 7.0f + 1.0f) + 0.05f * (fbm(u * 3.0f, 0.3f, 3, 91) - 0.5f);
    float drop = v - edge;
    if (drop > 0.0f) {
        float rays = fbm(u * 40.0f + 6.0f * std::sin(u * 4.0f), v * 1.5f, 4, 92);
        float curtain = std::exp(-drop * 6.0f) * smoothstep(0.0f, 0.02f, drop) * (0.3f + 0.9f * rays);
        Rgb tint = mix(hex(0x2BFFB0), hex(0x8A4BFF), clamp01(drop * 3.0f + 0.3f * std::sin(u * 5.0f)));
        c = c + tint * (0.45f * curtain);
    }
    // Stars, fewer near the horizon where the haze is.
    float s = hashUnit(x, y, 93);
    if (s > 0.9975f) c = c + Rgb{0.8f, 0.85f, 1.0f} * ((s - 0.9975f) / 0.0025f) * (1.0f - v);
    // Hills, two layers, with a faint rim of the aurora's light.
    for (int i = 0; i < 2; ++i) {
        float top = 0.8f + 0.06f * i - 0.09f * (ridged(u * (2.5f + i), 0.7f * i, 5, 94 + i) - 0.4f);
        if (v > top) {
            c = i == 0 ? hex(0x0E0B1E) : hex(0x06050E);
            c = c + hex(0x3A6A7A) * (0.5f * std::exp(-(v - top) * 120.0f));
        }
    }
    return c;
}

}  // namespace

bool paintTitleCard(Image* out, std::string* error) {
    Typeface title(fontPath("DejaVuSans-Bold.ttf"), 108);
    Typeface subtitle(fontPath("DejaVuSans-ExtraLight.ttf"), 26);
    Typeface credits(fontPath("DejaVuSans.ttf"), 15);
    for (Typeface* t : {&title, &subtitle, &credits}) {
        if (!t->ok()) {
            *error = t->error();
            return false;
        }
    }
    Plane big(kWidth, kHeight), small(kWidth, kHeight);
    title.drawCentred(big, kWidth / 2, 240, "TOLVANE", 10);
    subtitle.drawCentred(small, kWidth / 2, 292, "a real-time demo in four scenes", 3);
    credits.drawCentred(small, kWidth / 2, 452, "code \xC2\xB7 music \xC2\xB7 pictures: made with our own tools", 1);
    Plane halo = big.blurred(9);
    Plane wideHalo = big.blurred(28);

    Image img(kWidth, kHeight, 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb c = background(x, y);
            c = c + hex(0x39C8FF) * (0.9f * halo.at(x, y)) + hex(0x7A4BFF) * (0.6f * wideHalo.at(x, y));
            // Letters white at the top shading to pale gold at the baseline.
            float g = clamp01((y - 160.0f) / 80.0f);
            c = mix(c, mix(hex(0xFFFFFF), hex(0xFFE1A0), g), big.at(x, y));
            c = mix(c, hex(0xC8D4F0), small.at(x, y));
            img.set(x, y, c);
        }
    }
    *out = std::move(img);
    return true;
}

}  // namespace tools::assetgen
