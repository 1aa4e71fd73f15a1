// Triangle setup: screen-space vertices to fixed-point edge functions and attribute planes.
//
// Conventions, stated once here and applied by the rasterizer:
// - positions are snapped to 1/256 pixel (kSubpixelBits); pixel (px, py) is sampled at its
//   centre, which lies at the integer coordinates (px, py);
// - a pixel is inside when every edge function is > 0, or == 0 on a top or left edge (the
//   top-left rule), so triangles sharing an edge cover each pixel on it exactly once;
// - attributes are planes a(x, y) = a0 + ax·(x − x0) + ay·(y − y0) over the snapped vertex
//   positions: q = 1/w, s = u·q, t = v·q and the colour channels times q are linear in screen
//   space, so dividing by q per pixel gives perspective-correct u, v and colour; z/w is linear
//   itself.
#pragma once

#include <cstdint>

namespace platform::soft {

constexpr int kSubpixelBits = 8;
constexpr std::int64_t kSubpixel = 1 << kSubpixelBits;

// A vertex after the divide by w and the viewport mapping.
struct ScreenVertex {
    float x, y;        // pixels; pixel centres at integers
    float z;           // 0..1
    float q;           // 1 / w
    float s, t;        // u·q, v·q
    float r, g, b, a;  // diffuse·q, channels 0..255
};

struct Edge {
    // E(P, Y) = a·P + b·Y + c over subpixel coordinates; bias 0 on top-left edges, 1 otherwise,
    // so the inside test is E − bias >= 0.
    std::int64_t a, b, c;
    std::int64_t bias;
};

struct Plane {
    float a0, ax, ay;
    float at(float dx, float dy) const { return a0 + ax * dx + ay * dy; }
};

struct Triangle {
    Edge edges[3];
    int rowFirst, rowLast;  // pixel rows that may hold covered pixels, inclusive
    float x0, y0;           // origin of the planes
    Plane q, s, t, z;
    Plane r, g, b, a;  // used when the colour varies over the triangle
    bool varyingColor;
    std::uint32_t color;  // A8R8G8B8 when it does not
    bool affine;          // q constant: u and v are affine in screen space
    int state;            // index of the draw's PixelState
};

enum class Cull { None, Clockwise, CounterClockwise };

// Builds the triangle; false when it is culled, degenerate or covers no pixel row of a target
// `height` rows tall. Winding is judged on screen (y down) from the snapped positions.
bool setupTriangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, Cull cull, int height,
                   Triangle& out);

}  // namespace platform::soft
