// "glowie.jpg": a soft square frame of light on black, made to be added onto itself. The
// picture's border is exactly black so the edges of the textured square never show, and the
// brightness is moderate so fifteen of them stacked build up to white only where they cross.
#include <cmath>

#include "tools/assetgen/pictures.h"

namespace tools::assetgen {

Image paintGlowFrame() {
    const int size = 256;
    Image img(size, size, 3);
    const Rgb core = hex(0xE8F6FF), halo = hex(0x3C8CFF), inner = hex(0x7A3CFF);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float u = (2.0f * x + 1.0f) / size - 1.0f, v = (2.0f * y + 1.0f) / size - 1.0f;
            float box = std::max(std::fabs(u), std::fabs(v));
            float d = std::fabs(box - 0.72f);  // distance to the frame's centre line
            float line = std::exp(-std::pow(d / 0.03f, 2.0f));
            float glow = std::exp(-d / 0.09f);
            // A dim violet haze inside the frame, strongest near it.
            float fill = box < 0.72f ? 0.12f * std::exp(-(0.72f - box) / 0.25f) : 0.0f;
            float fade = smoothstep(0.98f, 0.88f, box);  // reaches zero before the border
            Rgb c = (core * (0.75f * line) + halo * (0.45f * glow) + inner * fill) * fade;
            img.set(x, y, c);
        }
    }
    return img;
}

}  // namespace tools::assetgen
