// VectorTrack: Catmull-Rom through the keys' positions, cyclic over the last key's time. The
// control keys wrap at both ends: the first segment takes the last key as its previous one, the
// last segments take keys from the start.
#include <cmath>

#include "render/key_tracks.h"
#include "render/segment_search.h"

void VectorTrack::addKey(VectorKey key) { keys.push_back(key); }

std::size_t VectorTrack::findSegment(float t) const { return findKeySegment(keys, t); }

static Vector3 positionOf(const VectorKey& key) { return {key.x, key.y, key.z}; }

Vector3 VectorTrack::evaluate(float t) const {
    const std::size_t n = keys.size();
    if (n < 4) throw "not enough keys";
    const float wrapped = std::fmod(t, keys[n - 1].time);
    const std::size_t i = findSegment(wrapped);
    const std::size_t previous = i == 0 ? n - 1 : i - 1;
    const std::size_t next = (i + 1) % n;
    const std::size_t afterNext = (i + 2) % n;
    const float length = keys[next].time - keys[i].time;
    if (length == 0.0f) return positionOf(keys[i]);
    const float u = (wrapped - keys[i].time) / length;  // not clamped, as for scalars
    return catmullRom(positionOf(keys[previous]), positionOf(keys[i]), positionOf(keys[next]),
                      positionOf(keys[afterNext]), u);
}
