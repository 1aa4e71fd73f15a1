// Sutherland–Hodgman against each plane in turn; a plane is skipped when every vertex is
// inside it, which is the common case, so most triangles come out untouched.
#include "platform/soft/clip.h"

namespace platform::soft {

namespace {

// Signed distance to each plane; inside when >= 0.
enum Plane { kNear, kFar, kLeft, kRight, kBottom, kTop, kPlaneCount };

float distance(const ClipVertex& v, int plane) {
    switch (plane) {
        case kNear: return v.z;
        case kFar: return v.w - v.z;
        case kLeft: return kGuardBand * v.w + v.x;
        case kRight: return kGuardBand * v.w - v.x;
        case kBottom: return kGuardBand * v.w + v.y;
        default: return kGuardBand * v.w - v.y;
    }
}

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    auto mix = [t](float p, float q) { return p + (q - p) * t; };
    return ClipVertex{mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w), mix(a.u, b.u),
                      mix(a.v, b.v), mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

}  // namespace

int clipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, ClipVertex* out) {
    ClipVertex bufferA[kMaxClipVertices], bufferB[kMaxClipVertices];
    ClipVertex* in = bufferA;
    ClipVertex* next = bufferB;
    in[0] = a, in[1] = b, in[2] = c;
    int count = 3;
    for (int plane = 0; plane < kPlaneCount; ++plane) {
        float d[kMaxClipVertices];
        bool allIn = true, allOut = true;
        for (int i = 0; i < count; ++i) {
            d[i] = distance(in[i], plane);
            allIn = allIn && d[i] >= 0.0f;
            allOut = allOut && d[i] < 0.0f;
        }
        if (allOut) return 0;
        if (allIn) continue;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const int j = i + 1 == count ? 0 : i + 1;
            if (d[i] >= 0.0f) next[n++] = in[i];
            // Each edge that crosses the plane adds the crossing, computed from the inside end so
            // that a shared edge gives the same point from both triangles.
            if ((d[i] >= 0.0f) != (d[j] >= 0.0f)) {
                next[n++] =
                    d[i] >= 0.0f ? lerp(in[i], in[j], d[i] / (d[i] - d[j])) : lerp(in[j], in[i], d[j] / (d[j] - d[i]));
            }
        }
        ClipVertex* t = in;
        in = next;
        next = t;
        count = n;
        if (count < 3) return 0;
    }
    for (int i = 0; i < count; ++i) out[i] = in[i];
    return count;
}

}  // namespace platform::soft
