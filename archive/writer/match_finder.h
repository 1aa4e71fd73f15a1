// Hash-chain match finder over one stream of bytes (a whole solid archive, or one entry).
// Positions are stream offsets; chains remember one window's worth of positions, so every
// candidate is within the unpacker's reach. Chains link positions with the same four-byte
// prefix, which keeps them short on text; three-byte matches come from the last position
// with the same three bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct MatchCandidate {
    uint32_t length = 0;
    uint32_t distance = 0;
};

class MatchFinder {
public:
    static constexpr uint32_t kMaxLength = 260;

    // windowBits: matches reach back at most 2^windowBits - 1 bytes (20: the unpacker's window).
    MatchFinder(int chainDepth, uint32_t niceLength, int windowBits = 20);

    uint32_t window() const { return windowMask_ + 1; }

    // Records position `pos`; needs the four bytes at pos (pos + 4 <= size).
    void insert(const uint8_t* data, uint32_t pos);

    // Longest match of at least 3 bytes for `pos` among earlier inserted positions not below
    // `minPos`, up to `maxLength` bytes. Ties go to the nearest.
    MatchCandidate find(const uint8_t* data, uint32_t pos, uint32_t maxLength, uint32_t minPos) const;

    // Nearest earlier position with the same two bytes as `pos`, or UINT32_MAX.
    uint32_t lastPair(const uint8_t* data, uint32_t pos) const;
    void insertPair(const uint8_t* data, uint32_t pos);

private:
    static constexpr int kHashBits = 17;
    int chainDepth_;
    uint32_t niceLength_;
    uint32_t windowMask_;
    std::vector<uint32_t> head_;   // by four-byte hash: last position + 1, 0 = none
    std::vector<uint32_t> head3_;  // by three-byte hash: last position + 1
    std::vector<uint32_t> chain_;  // by position mod window: previous position + 1
    std::vector<uint32_t> pairs_;  // by two bytes: last position + 1
};

// Length of the common run of a and b, at most `limit`; eight bytes per comparison.
inline uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}
