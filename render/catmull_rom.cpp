// Uniform Catmull-Rom spline segment, each axis separately:
//   0.5 · (2·P1 + (P2 − P0)·u + (2·P0 − 5·P1 + 4·P2 − P3)·u² + (−P0 + 3·P1 − 3·P2 + P3)·u³)
// Tangents (P2 − P0)/2 at P1 and (P3 − P1)/2 at P2, so neighbouring segments join smoothly.
#include "render/key_tracks.h"

static float catmullRomAxis(float p0, float p1, float p2, float p3, float u) {
    const float u2 = u * u;
    const float u3 = u2 * u;
    return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u3);
}

Vector3 catmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float u) {
    return {catmullRomAxis(p0.x, p1.x, p2.x, p3.x, u), catmullRomAxis(p0.y, p1.y, p2.y, p3.y, u),
            catmullRomAxis(p0.z, p1.z, p2.z, p3.z, u)};
}
