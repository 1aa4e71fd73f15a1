// The segment search both track kinds share: the first i with keys[i].time ≤ t and
// t < keys[(i + 1) mod n].time, or 0 when none qualifies. With sorted keys the wrapped pair
// (i = n − 1) never qualifies, so 0 is the answer for t before the first key, at or after the
// last, and for NaN.
#pragma once

#include <cstddef>
#include <vector>

template <typename Key>
std::size_t findKeySegment(const std::vector<Key>& keys, float t) {
    const std::size_t n = keys.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (keys[i].time <= t && t < keys[(i + 1) % n].time) return i;
    }
    return 0;
}
