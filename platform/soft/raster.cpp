// Row spans from exact integer edge functions: for each edge, the inside condition
// a·P + (b·Y + c) − bias >= 0 at P = px·256 bounds px from one side, so a span is the
// intersection of three half-lines, found with one division per edge and row.
#include "platform/soft/raster.h"

#include "platform/soft/scalar_math.h"
#include "platform/soft/shade_span_avx2.h"

#include <algorithm>
#include <limits>

namespace platform::soft {

bool rowSpan(const Triangle& t, int y, int width, int& xFirst, int& xLast) {
    std::int64_t lo = 0, hi = width - 1;
    const std::int64_t Y = static_cast<std::int64_t>(y) * kSubpixel;
    for (const Edge& e : t.edges) {
        const std::int64_t k = e.b * Y + e.c - e.bias;  // E − bias at P = 0
        if (e.a > 0) {
            lo = std::max(lo, ceilDiv(-k, e.a * kSubpixel));
        } else if (e.a < 0) {
            hi = std::min(hi, floorDiv(k, -e.a * kSubpixel));
        } else if (k < 0) {
            return false;
        }
        if (lo > hi) return false;
    }
    xFirst = static_cast<int>(lo);
    xLast = static_cast<int>(hi);
    return true;
}

void rasterizeTriangle(const Triangle& t, const PixelState& state, RenderTarget& target, int rowFirst, int rowLast) {
    const int last = std::min(rowLast, t.rowLast);
    for (int y = std::max(rowFirst, t.rowFirst); y <= last; ++y) {
        int xFirst, xLast;
        if (!rowSpan(t, y, target.width, xFirst, xLast)) continue;
        if (!state.avx2 || !shadeSpanAvx2(t, state, target, y, xFirst, xLast))
            shadeSpan(t, state, target, y, xFirst, xLast);
    }
}

}  // namespace platform::soft
