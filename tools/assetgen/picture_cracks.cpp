// "crack.jpg": old plaster split by cracks. The cracks run where the two nearest points of a
// jittered lattice are equally near (the borders of Voronoi cells), bent by noise so they
// wander, darkest in the middle with a lighter lip where the surface chipped.
#include <cmath>

#include "tools/assetgen/noise.h"
#include "tools/assetgen/pictures.h"

namespace tools::assetgen {

namespace {

// Distance to the nearest cell border, in cell units: (F2 − F1) / 2 along the lattice.
float borderDistance(float x, float y) {
    int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    float f1 = 1e9f, f2 = 1e9f;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int gx = cx + dx, gy = cy + dy;
            float px = gx + 0.1f + 0.8f * hashUnit(gx, gy, 81), py = gy + 0.1f + 0.8f * hashUnit(gx, gy, 82);
            float d = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
    }
    return 0.5f * (f2 - f1);
}

}  // namespace

Image paintCracks() {
    const int size = 512;
    Image img(size, size, 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float u = (x + 0.5f) / size * 5.0f, v = (y + 0.5f) / size * 5.0f;
            float wu = u + 0.35f * (fbm(u * 1.5f, v * 1.5f, 4, 83) - 0.5f);
            float wv = v + 0.35f * (fbm(u * 1.5f + 7.0f, v * 1.5f, 4, 84) - 0.5f);
            float d = borderDistance(wu, wv);
            // Width varies along each crack; some borders barely open at all.
            float width = 0.012f + 0.03f * fbm(u * 3.0f, v * 3.0f, 3, 85);
            float crack = smoothstep(width, width * 0.3f, d);
            float lip = smoothstep(width * 2.5f, width, d) * (1.0f - crack);
            float plaster = 0.62f + 0.18f * fbm(u * 4.0f, v * 4.0f, 6, 86) + 0.06f * (hashUnit(x, y, 87) - 0.5f);
            Rgb base = hex(0xD8CCB4) * plaster;
            Rgb c = mix(base + Rgb{0.08f, 0.08f, 0.07f} * lip, hex(0x1E1812), crack * 0.9f);
            img.set(x, y, c);
        }
    }
    return img;
}

}  // namespace tools::assetgen
