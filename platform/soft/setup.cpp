// Setup arithmetic is done in 64-bit integers (edges) and doubles (planes), once per triangle;
// the per-pixel work then only steps floats.
#include "platform/soft/setup.h"

#include "platform/soft/scalar_math.h"

#include <algorithm>
#include <cmath>

namespace platform::soft {

namespace {

std::int64_t snap(float v) { return static_cast<std::int64_t>(std::llround(static_cast<double>(v) * kSubpixel)); }

// Edge from p to q with the inside on the right when walking clockwise on screen (y down).
Edge makeEdge(std::int64_t px, std::int64_t py, std::int64_t qx, std::int64_t qy) {
    const std::int64_t dx = qx - px, dy = qy - py;
    Edge e;
    e.a = -dy;
    e.b = dx;
    e.c = dy * px - dx * py;
    // Top edge: horizontal, walked left to right; left edge: walked upwards.
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    e.bias = topLeft ? 0 : 1;
    return e;
}

Plane makePlane(double f0, double f1, double f2, double dx1, double dy1, double dx2, double dy2, double inverseArea) {
    const double d1 = f1 - f0, d2 = f2 - f0;
    Plane p;
    p.a0 = static_cast<float>(f0);
    p.ax = static_cast<float>((d1 * dy2 - d2 * dy1) * inverseArea);
    p.ay = static_cast<float>((d2 * dx1 - d1 * dx2) * inverseArea);
    return p;
}

}  // namespace

bool setupTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, Cull cull, int height,
                   Triangle& t) {
    const std::int64_t x0 = snap(a.x), y0 = snap(a.y);
    std::int64_t x1 = snap(b.x), y1 = snap(b.y);
    std::int64_t x2 = snap(c.x), y2 = snap(c.y);
    // Twice the signed area; positive for a triangle that runs clockwise on screen.
    const std::int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0) return false;
    if (cull == Cull::CounterClockwise && area < 0) return false;
    if (cull == Cull::Clockwise && area > 0) return false;

    const ScreenVertex* v1 = &b;
    const ScreenVertex* v2 = &c;
    if (area < 0) {  // walk it the other way so that inside is E >= 0 for all three edges
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(v1, v2);
    }
    t.edges[0] = makeEdge(x0, y0, x1, y1);
    t.edges[1] = makeEdge(x1, y1, x2, y2);
    t.edges[2] = makeEdge(x2, y2, x0, y0);

    const std::int64_t minY = std::min({y0, y1, y2}), maxY = std::max({y0, y1, y2});
    t.rowFirst = static_cast<int>(std::max<std::int64_t>(ceilDiv(minY, kSubpixel), 0));
    t.rowLast = static_cast<int>(std::min<std::int64_t>(floorDiv(maxY, kSubpixel), height - 1));
    if (t.rowFirst > t.rowLast) return false;

    // Planes over the snapped positions, in pixels.
    const double fx0 = static_cast<double>(x0) / kSubpixel, fy0 = static_cast<double>(y0) / kSubpixel;
    const double dx1 = static_cast<double>(x1) / kSubpixel - fx0, dy1 = static_cast<double>(y1) / kSubpixel - fy0;
    const double dx2 = static_cast<double>(x2) / kSubpixel - fx0, dy2 = static_cast<double>(y2) / kSubpixel - fy0;
    const double inverseArea = 1.0 / (dx1 * dy2 - dx2 * dy1);
    auto plane = [&](float ScreenVertex::*field) {
        return makePlane(a.*field, v1->*field, v2->*field, dx1, dy1, dx2, dy2, inverseArea);
    };
    t.x0 = static_cast<float>(fx0);
    t.y0 = static_cast<float>(fy0);
    t.q = plane(&ScreenVertex::q);
    t.s = plane(&ScreenVertex::s);
    t.t = plane(&ScreenVertex::t);
    t.z = plane(&ScreenVertex::z);
    t.affine = a.q == v1->q && a.q == v2->q;
    // Colours are premultiplied by q; equal colours at equal q stay one constant.
    const bool sameColor = a.r * v1->q == v1->r * a.q && a.r * v2->q == v2->r * a.q && a.g * v1->q == v1->g * a.q &&
                           a.g * v2->q == v2->g * a.q && a.b * v1->q == v1->b * a.q && a.b * v2->q == v2->b * a.q &&
                           a.a * v1->q == v1->a * a.q && a.a * v2->q == v2->a * a.q;
    t.varyingColor = !sameColor;
    if (sameColor) {
        auto channel = [&](float premultiplied) {
            const long v = std::lround(premultiplied / a.q);
            return static_cast<std::uint32_t>(std::clamp<long>(v, 0, 255));
        };
        t.color = channel(a.a) << 24 | channel(a.r) << 16 | channel(a.g) << 8 | channel(a.b);
    } else {
        t.r = plane(&ScreenVertex::r);
        t.g = plane(&ScreenVertex::g);
        t.b = plane(&ScreenVertex::b);
        t.a = plane(&ScreenVertex::a);
        t.color = 0;
    }
    return true;
}

}  // namespace platform::soft
