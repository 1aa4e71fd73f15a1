// The application icon: the title card shrunk whole into a square, transparent above and below,
// so the icon is the picture people see first when the demo starts.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/assetgen/pictures.h"

namespace tools::assetgen {

namespace {

// How much of each source sample along one axis falls in each destination sample when `from`
// samples are averaged down to `to` (from >= to): an area-weighted box filter.
struct Tap {
    int source;
    float weight;
};

std::vector<std::vector<Tap>> boxTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
        const double begin = d * scale, end = (d + 1) * scale;
        for (int s = static_cast<int>(std::floor(begin)); s < std::min(from, static_cast<int>(std::ceil(end))); ++s) {
            const double cover = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
            if (cover > 0.0) taps[static_cast<size_t>(d)].push_back({s, static_cast<float>(cover / scale)});
        }
    }
    return taps;
}

}  // namespace

bool paintIcon(int size, Image* out, std::string* error) {
    Image card(1, 1, 3);
    if (!paintTitleCard(&card, error)) return false;
    const int width = size;
    const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(size) * card.height / card.width)));
    const int top = (size - height) / 2;
    const auto columns = boxTaps(card.width, width);
    const auto rows = boxTaps(card.height, height);
    Image icon(size, size, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb sum;
            for (const Tap& r : rows[static_cast<size_t>(y)])
                for (const Tap& c : columns[static_cast<size_t>(x)])
                    sum = sum + card.get(c.source, r.source) * (r.weight * c.weight);
            icon.set(x, top + y, sum);
            icon.at(x, top + y)[3] = 1.0f;
        }
    }
    *out = std::move(icon);
    return true;
}

}  // namespace tools::assetgen
