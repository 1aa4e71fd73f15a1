// Clipping in homogeneous space, before the divide by w.
//
// Triangles are cut against the near plane (z = 0) and the far plane (z = w), as Direct3D does,
// so geometry through the viewer is cut rather than dropped or wrapped round. x and y are left
// to the rasterizer, which only visits pixels of the viewport; they are cut only against a wide
// guard band (|x|, |y| ≤ kGuardBand · w) that keeps screen coordinates within the range of the
// fixed-point edge functions.
#pragma once

namespace platform::soft {

// A vertex after transformation: clip-space position and the attributes the pixels need.
struct ClipVertex {
    float x, y, z, w;
    float u, v;
    float r, g, b, a;  // diffuse, 0..255
};

constexpr float kGuardBand = 64.0f;
// A clipped triangle has at most 3 + 6 planes = 9 vertices.
constexpr int kMaxClipVertices = 9;

// Clips the triangle; writes the resulting convex polygon (in order, same winding) to `out` and
// returns its vertex count, 0 when nothing is left.
int clipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, ClipVertex* out);

}  // namespace platform::soft
