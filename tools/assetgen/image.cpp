// Quantisation to bytes and the box-blur approximation of a Gaussian.
#include "tools/assetgen/image.h"

namespace tools::assetgen {

std::vector<uint8_t> Image::bytes() const {
    // 4x4 Bayer matrix, thresholds centred on zero, in units of one 8-bit step.
    static const float bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> out(data.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float d = (bayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
            for (int c = 0; c < channels; ++c) {
                size_t i = (static_cast<size_t>(y) * width + x) * channels + c;
                float v = clamp01(data[i]) * 255.0f + d;
                out[i] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, std::floor(v + 0.5f))));
            }
        }
    }
    return out;
}

Plane Plane::blurred(int radius) const {
    Plane a = *this;
    if (radius <= 0) return a;
    Plane b(width, height);
    // Running sums along rows then columns; samples outside the plane count as zero.
    auto pass = [&](const Plane& src, Plane& dst, bool horizontal) {
        int lines = horizontal ? height : width;
        int len = horizontal ? width : height;
        float scale = 1.0f / static_cast<float>(2 * radius + 1);
        for (int line = 0; line < lines; ++line) {
            auto get = [&](int i) -> float {
                if (i < 0 || i >= len) return 0.0f;
                return horizontal ? src.at(i, line) : src.at(line, i);
            };
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i) sum += get(i);
            for (int i = 0; i < len; ++i) {
                (horizontal ? dst.at(i, line) : dst.at(line, i)) = sum * scale;
                sum += get(i + radius + 1) - get(i - radius);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(a, b, true);
        pass(b, a, false);
    }
    return a;
}

}  // namespace tools::assetgen
