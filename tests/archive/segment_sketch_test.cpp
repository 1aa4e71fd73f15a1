// The packer's quick look at a segment: byte counts, and the repeats its probe sees (which
// decide whether a segment of media is worth a full LZ parse).
#include "archive/writer/segment_sketch.h"
#include "test_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using namespace testcontent;

// Sketches the last `tail` bytes of `stream`, after the probe has seen the rest in
// segments as the compressor takes them.
SegmentSketch sketchTail(const std::vector<uint8_t>& stream, size_t tail, uint32_t minPos = 0) {
    RepeatProbe probe;
    const uint32_t size = static_cast<uint32_t>(stream.size());
    const uint32_t start = size - static_cast<uint32_t>(tail);
    for (uint32_t pos = 0; pos < start; pos += std::min<uint32_t>(32768, start - pos)) {
        SegmentSketch ignored;
        probe.scan(stream.data(), pos, std::min<uint32_t>(pos + 32768, start), size, minPos, ignored);
    }
    SegmentSketch sketch;
    probe.scan(stream.data(), start, size, size, minPos, sketch);
    return sketch;
}

std::vector<uint8_t> withCopy(size_t gap, size_t copy, uint32_t seed) {
    std::vector<uint8_t> v = randomBytes(gap, seed);
    const std::vector<uint8_t> tail = randomBytes(30000, seed + 1);
    v.insert(v.end(), v.begin() + 1000, v.begin() + 1000 + copy);  // a copy of early bytes
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

TEST(SegmentSketch, CountsEveryByte) {
    const std::vector<uint8_t> t = text(20000, 3);
    const SegmentSketch s = sketchTail(t, t.size());
    EXPECT_EQ(s.bytes, t.size());
    EXPECT_EQ(std::accumulate(std::begin(s.histogram), std::end(s.histogram), 0u), t.size());
    EXPECT_EQ(s.histogram[uint8_t('e')], uint32_t(std::count(t.begin(), t.end(), 'e')));
}

TEST(SegmentSketch, SeesRepeatsWithinTheWindowOnly) {
    const struct {
        const char* what;
        std::vector<uint8_t> stream;
        size_t tail;  // the sketched segment: the copy and noise after it
        uint32_t minPos;
        uint32_t atLeast, atMost;  // repeated bytes seen
    } cases[] = {
        {"noise", randomBytes(600000, 1), 32768, 0, 0, 8},
        {"a copy 20 kB back", withCopy(20000, 3000, 2), 33000, 0, 2700, 3100},
        {"a copy 700 kB back", withCopy(700000, 3000, 4), 33000, 0, 2500, 3100},
        {"a copy 1.2 MB back (past the window)", withCopy(1200000, 3000, 6), 33000, 0, 0, 8},
        {"a copy from before minPos", withCopy(20000, 3000, 8), 33000, 5000, 0, 8},
        {"text", text(100000, 9), 32768, 0, 20000, 32768},
    };
    for (const auto& c : cases) {
        const SegmentSketch s = sketchTail(c.stream, c.tail, c.minPos);
        EXPECT_GE(s.repeatBytes, c.atLeast) << c.what;
        EXPECT_LE(s.repeatBytes, c.atMost) << c.what;
        EXPECT_LE(s.repeats * 4, s.repeatBytes + 4) << c.what;  // each repeat is 4 bytes or more
    }
}

TEST(SegmentSketch, LiteralBitsFollowTheSpread) {
    SegmentSketch flat, skewed;
    for (int b = 0; b < 256; ++b) flat.histogram[b] = 100;
    skewed.histogram['a'] = 25500;
    skewed.histogram['b'] = 100;
    EXPECT_EQ(literalBits(flat), 8u * 25600);
    EXPECT_LT(literalBits(skewed), 2u * 25600);
    EXPECT_EQ(literalBits(SegmentSketch{}), 0u);
}

}  // namespace
