// "tolvanelogo.png": the name as a logo on a transparent background: letters with a warm glow
// around them and an underline ending in diamonds. Alpha is the coverage, so the logo lays over
// any picture; colour is kept meaningful under alpha 0 edges too (no dark fringes when filtered).
#include <cmath>

#include "tools/assetgen/pictures.h"
#include "tools/assetgen/text.h"

namespace tools::assetgen {

bool paintLogo(Image* out, std::string* error) {
    const int w = 512, h = 256;
    Typeface face(fontPath("DejaVuSans-Bold.ttf"), 84);
    if (!face.ok()) {
        *error = face.error();
        return false;
    }
    Plane letters(w, h);
    face.drawCentred(letters, w / 2, 150, "TOLVANE", 6);
    // The underline: a thin bar with a diamond at each end.
    Plane rule(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float dy = std::fabs(y + 0.5f - 182.0f);
            float bar = (x > 86 && x < 426) ? smoothstep(2.2f, 1.2f, dy) : 0.0f;
            float left = std::fabs(x + 0.5f - 80.0f) + dy, right = std::fabs(x + 0.5f - 432.0f) + dy;
            float diamonds = smoothstep(9.0f, 8.0f, std::min(left, right));
            rule.at(x, y) = std::max(bar, diamonds);
        }
    }
    Plane solid(w, h);
    for (size_t i = 0; i < solid.v.size(); ++i) solid.v[i] = std::max(letters.v[i], rule.v[i]);
    Plane glow = solid.blurred(8);

    Image img(w, h, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float s = solid.at(x, y);
            float g = clamp01(glow.at(x, y) * 1.6f);
            float alpha = clamp01(s + (1.0f - s) * g * 0.7f);
            Rgb face = mix(hex(0xFFF2C8), hex(0xFF9A3C), clamp01((y - 80.0f) / 110.0f));
            Rgb c = mix(hex(0xFF6A2A), face, alpha > 0.0f ? s / alpha : 0.0f);
            float* p = img.at(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = alpha;
        }
    }
    *out = std::move(img);
    return true;
}

}  // namespace tools::assetgen
