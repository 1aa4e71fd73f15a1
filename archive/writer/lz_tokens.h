// LZ symbols as the packer emits them, and the match state the unpacker keeps (old
// distances, last match) that decides which symbols can code a match.
#pragma once

#include "archive/format_tables.h"

#include <cstdint>

struct LzToken {
    uint16_t symbol;       // main alphabet, 0..297
    uint8_t second;        // distance symbol (after 270..297) or repeat symbol (257..260)
    uint8_t lengthBits;    // extra bits after the main symbol or the repeat symbol
    uint8_t distanceBits;  // extra bits after the distance symbol (or of a short match)
    uint8_t unused = 0;
    uint16_t lengthExtra;
    uint32_t distanceExtra;
};

// Mirrors the unpacker's match memory.
struct LzModel {
    uint32_t oldDistances[4] = {};
    uint32_t oldDistanceCount = 0;
    uint32_t lastDistance = 0, lastLength = 0;

    uint32_t oldDistance(int i) const { return oldDistances[(oldDistanceCount - 1 - i) & 3]; }
    void record(uint32_t length, uint32_t distance) {
        oldDistances[oldDistanceCount & 3] = distance;
        oldDistanceCount++;
        lastDistance = distance;
        lastLength = length;
    }
};

// Lengths added by the unpacker for far matches.
inline uint32_t matchBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }
inline uint32_t oldDistanceBonus(uint32_t distance) { return (distance >= 0x101) + matchBonus(distance); }

// Smallest and largest lengths a main-alphabet match (270..297) can code at a distance.
inline uint32_t minMatchLength(uint32_t distance) { return 3 + matchBonus(distance); }
inline uint32_t maxMatchLength(uint32_t distance) { return 258 + matchBonus(distance); }
inline uint32_t minOldLength(uint32_t distance) { return 2 + oldDistanceBonus(distance); }
inline uint32_t maxOldLength(uint32_t distance) { return 257 + oldDistanceBonus(distance); }

// Slot of a value in a table of bases: the last base not above it.
template <typename T, int N>
inline int slotOf(const T (&base)[N], uint32_t value) {
    int lo = 0;
    for (int step = 32; step > 0; step >>= 1)
        if (lo + step < N && base[lo + step] <= value) lo += step;
    return lo;
}

inline LzToken literalToken(uint8_t byte) { return {byte, 0, 0, 0, 0, 0, 0}; }

// Symbols 270..297 with a distance symbol.
inline LzToken matchToken(uint32_t length, uint32_t distance) {
    using namespace archive::format;
    const uint32_t lc = length - minMatchLength(distance);
    const int c = slotOf(lengthBase, lc);
    const int d = slotOf(distanceBase, distance - 1);
    return {static_cast<uint16_t>(kSymMatch + c),
            static_cast<uint8_t>(d),
            lengthExtraBits[c],
            distanceExtraBits[d],
            0,
            static_cast<uint16_t>(lc - lengthBase[c]),
            distance - 1 - distanceBase[d]};
}

// Symbols 257..260: old distance i (0 = latest) with a repeat-length symbol.
inline LzToken oldDistanceToken(int i, uint32_t length, uint32_t distance) {
    using namespace archive::format;
    const uint32_t lr = length - minOldLength(distance);
    const int r = slotOf(lengthBase, lr);
    return {static_cast<uint16_t>(kSymOldDistance + i),
            static_cast<uint8_t>(r),
            lengthExtraBits[r],
            0,
            0,
            static_cast<uint16_t>(lr - lengthBase[r]),
            0};
}

// Symbols 261..268: length 2, distance 1..256.
inline LzToken shortToken(uint32_t distance) {
    using namespace archive::format;
    const int c = slotOf(shortDistanceBase, distance - 1);
    return {static_cast<uint16_t>(kSymShortMatch + c), 0, 0, shortDistanceExtraBits[c], 0, 0,
            distance - 1 - shortDistanceBase[c]};
}

inline LzToken repeatLastToken() { return {archive::format::kSymRepeatLast, 0, 0, 0, 0, 0, 0}; }
