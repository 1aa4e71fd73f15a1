// ScalarTrack: linear interpolation between keys, cyclic over the last key's time.
#include <cmath>

#include "render/key_tracks.h"
#include "render/segment_search.h"

void ScalarTrack::addKey(ScalarKey key) { keys.push_back(key); }

std::size_t ScalarTrack::findSegment(float t) const { return findKeySegment(keys, t); }

float ScalarTrack::evaluate(float t) const {
    const std::size_t n = keys.size();
    if (n < 2) throw "not enough keys";
    const float wrapped = std::fmod(t, keys[n - 1].time);
    const std::size_t i = findSegment(wrapped);
    const std::size_t j = (i + 1) % n;
    const float length = keys[j].time - keys[i].time;
    if (length == 0.0f) return keys[i].value;
    // Not clamped: a time before the first key continues the first segment's line backwards.
    return keys[i].value + (wrapped - keys[i].time) / length * (keys[j].value - keys[i].value);
}
