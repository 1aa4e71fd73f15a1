// One pass: a look into a small table at every byte and into a large one at one byte in
// sixteen; the stream's old bytes are read only where a group was seen before.
#include "archive/writer/segment_sketch.h"

#include "archive/writer/huffman_lengths.h"
#include "archive/writer/match_finder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNearBits = 13;  // small enough for the first-level cache
constexpr int kFarBits = 16;
// Far groups are looked at only where bits of their hash are zero (one in sixteen): both
// copies of a repeat pick the same places, so repeats of a few dozen bytes still show.
constexpr uint64_t kAnchorMask = 15;
constexpr uint32_t kLongest = 258;  // as a match's length
constexpr uint32_t kWindow = (1u << 20) - 1;

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

RepeatProbe::RepeatProbe() : near_(size_t(1) << kNearBits, Slot{0, 0}), far_(size_t(1) << kFarBits, Slot{0, 0}) {}

void RepeatProbe::scan(const uint8_t* stream, uint32_t begin, uint32_t end, uint32_t limit, uint32_t minPos,
                       SegmentSketch& sketch) {
    sketch.bytes += end - begin;
    for (uint32_t q = begin; q < end; ++q) sketch.histogram[stream[q]]++;

    // A hit is followed as far as the bytes agree, as a match would be, and counts once; of
    // a near and a far one the longer counts.
    uint32_t coveredEnd = begin;
    auto follow = [&](uint32_t q, uint32_t near, uint32_t far) {
        const uint32_t most = std::min(kLongest, limit - q);
        uint32_t length = near != UINT32_MAX ? matchLength(stream + q, stream + near, most) : 0;
        if (far != UINT32_MAX && far != near) length = std::max(length, matchLength(stream + q, stream + far, most));
        if (length < 4) return;
        sketch.repeats++;
        sketch.repeatBytes += std::min(q + length, end) - q;
        coveredEnd = q + length;
    };
    auto reachable = [&](const Slot& s, uint32_t q) {
        return s.pos != 0 && s.pos - 1 >= minPos && q - (s.pos - 1) <= kWindow;
    };
    const uint32_t last4 = limit >= 4 ? std::min(end, limit - 3) : begin;
    const uint32_t last8 = limit >= 8 ? std::min(end, limit - 7) : begin;
    // Far slots are mostly out of cache: the anchors of a stretch are found and their slots
    // fetched first, then looked at in order.
    constexpr uint32_t kStretch = 512;
    uint32_t anchorPos[kStretch];
    uint64_t anchorHash[kStretch];
    for (uint32_t from = begin; from < last4; from += kStretch) {
        const uint32_t to = std::min(from + kStretch, last4);
        uint32_t anchors = 0;
        for (uint32_t q = from; q < std::min(to, last8); ++q) {
            const uint64_t h = load64(stream + q) * 0x9E3779B97F4A7C15ull;
            if (((h >> 32) & kAnchorMask) == 0) {
                __builtin_prefetch(&far_[h >> (64 - kFarBits)]);
                anchorPos[anchors] = q;
                anchorHash[anchors++] = h;
            }
        }
        uint32_t a = 0;
        for (uint32_t q = from; q < to; ++q) {
            const uint32_t v = load32(stream + q);
            Slot& n = near_[(v * 2654435761u) >> (32 - kNearBits)];
            const uint32_t near = n.check == v && reachable(n, q) ? n.pos - 1 : UINT32_MAX;
            uint32_t far = UINT32_MAX;
            n = {q + 1, v};
            if (a < anchors && anchorPos[a] == q) {
                const uint64_t h = anchorHash[a++];
                Slot& f = far_[h >> (64 - kFarBits)];
                const uint32_t check = static_cast<uint32_t>(h);
                if (f.check == check && reachable(f, q)) far = f.pos - 1;
                f = {q + 1, check};
            }
            if ((near != UINT32_MAX || far != UINT32_MAX) && q >= coveredEnd) follow(q, near, far);
        }
    }
}

uint64_t literalBits(const SegmentSketch& sketch) {
    const std::vector<uint8_t> lengths = buildCodeLengths(sketch.histogram, 256);
    return codedBits(sketch.histogram, lengths.data(), 256);
}
