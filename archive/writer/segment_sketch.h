// A quick look at a segment before the costly trials: its byte counts (what literals alone
// would cost) and how much of it repeats earlier bytes (what matches could save). A full LZ
// parse costs a match search at every byte; on media it finds next to nothing, so the
// compressor asks the sketch first.
#pragma once

#include <cstdint>
#include <vector>

struct SegmentSketch {
    uint32_t bytes = 0;
    uint32_t histogram[256] = {};
    uint32_t repeatBytes = 0;  // bytes inside repeats of 4 or more bytes the probe saw
    uint32_t repeats = 0;      // separate repeats, each at most a match long
};

// Remembers where 4-byte groups (every position, recent ones) and 8-byte groups (about one
// position in sixteen, chosen by content, as far back as a window) were last seen. A slot
// holds the group itself (near) or a 32-bit fingerprint (far), so a scan reads the stream's
// old bytes only to follow a likely repeat: on noise it never leaves the cache.
class RepeatProbe {
public:
    RepeatProbe();

    // Sketches stream[begin, end) and records it; groups are read only below `limit` (the
    // stream's end). Repeats reach no further back than `minPos` and a window.
    void scan(const uint8_t* stream, uint32_t begin, uint32_t end, uint32_t limit, uint32_t minPos,
              SegmentSketch& sketch);

private:
    struct Slot {
        uint32_t pos;  // position + 1, 0 = empty
        uint32_t check;
    };
    std::vector<Slot> near_;
    std::vector<Slot> far_;
};

// Bits of the sketched bytes as literals under their own Huffman code, table not counted.
uint64_t literalBits(const SegmentSketch& sketch);
