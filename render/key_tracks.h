// Keyframe tracks: a time in, an animated value out. ScalarTrack interpolates floats linearly,
// VectorTrack interpolates positions along a uniform Catmull-Rom spline. Both are cyclic: the
// period is the time of the last key, and evaluation first wraps the time with fmod (which keeps
// the sign, so negative times stay negative and extend the first segment backwards).
//
// The caller appends keys in non-decreasing time order; nothing sorts or checks them. The unit of
// time is the caller's. Evaluating with fewer keys than the interpolation needs (2 for scalars,
// 4 for vectors) throws the C-string "not enough keys"; adding keys never throws anything of ours.
// Evaluation scans from the first key every time: the tracks hold a handful of keys.
// A period of zero makes the wrapped time NaN (segment 0 is then used, and the result is usually
// NaN); a negative period wraps like its magnitude. The system builds no such track.
#pragma once

#include <cstddef>
#include <vector>

struct ScalarKey {
    float time;
    float value;
};

struct Vector3 {
    float x, y, z;
};

struct VectorKey {
    float time;
    float x, y, z;
};

static_assert(sizeof(ScalarKey) == 8 && sizeof(VectorKey) == 16 && sizeof(Vector3) == 12);

// Uniform Catmull-Rom (tension 0.5) through p1 (u = 0) and p2 (u = 1); u is not clamped.
Vector3 catmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float u);

struct ScalarTrack {
    std::vector<ScalarKey> keys;

    void addKey(ScalarKey key);
    // The first i with keys[i].time ≤ t < keys[(i + 1) mod n].time, else 0 (t before the first key,
    // at or after the last, or NaN).
    std::size_t findSegment(float t) const;
    float evaluate(float t) const;
};

struct VectorTrack {
    std::vector<VectorKey> keys;

    void addKey(VectorKey key);
    std::size_t findSegment(float t) const;  // as ScalarTrack::findSegment
    Vector3 evaluate(float t) const;
};
