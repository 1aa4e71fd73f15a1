// Hash chains of three-byte prefixes; a search stops at the chain depth, at the nice length
// or at the window's edge.
#include "archive/writer/match_finder.h"

#include <cstring>

namespace {

// Three-byte hashes index head3_, which has 2^16 slots; the four-byte table uses the class's
// kHashBits.
constexpr int kHash3Bits = 16;

// Packs the three bytes with the first one highest, then keeps the top kHash3Bits bits of a
// multiplicative hash.
inline uint32_t hash3(const uint8_t* p) {
    const uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHash3Bits);
}

inline uint32_t hash4(const uint8_t* p, int bits) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - bits);
}

}  // namespace

// Every table stores position + 1, so 0 means empty; chain_ has one slot per window position and
// pairs_ one per two-byte value.
MatchFinder::MatchFinder(int chainDepth, uint32_t niceLength, int windowBits)
    : chainDepth_(chainDepth),
      niceLength_(niceLength),
      windowMask_((1u << windowBits) - 1),
      head_(1u << kHashBits, 0),
      head3_(1u << kHash3Bits, 0),
      chain_(size_t(windowMask_) + 1, 0),
      pairs_(1u << 16, 0) {}

void MatchFinder::insert(const uint8_t* data, uint32_t pos) {
    // head3_ keeps only the latest position for each three-byte hash, with no chain behind it; the
    // old four-byte head is pushed onto chain_, so chains run newest first.
    head3_[hash3(data + pos)] = pos + 1;
    uint32_t& h = head_[hash4(data + pos, kHashBits)];
    chain_[pos & windowMask_] = h;
    h = pos + 1;
}

MatchCandidate MatchFinder::find(const uint8_t* data, uint32_t pos, uint32_t maxLength, uint32_t minPos) const {
    MatchCandidate best;
    if (maxLength < 3) return best;
    // Clamps the search to one window: with windowBits 20 the mask is 1048575, so at pos 2000000
    // minPos rises to at least 951425.
    if (pos > windowMask_ && minPos < pos - windowMask_) minPos = pos - windowMask_;
    const uint8_t* cur = data + pos;
    const uint32_t near = head3_[hash3(cur)];
    if (near != 0 && near - 1 >= minPos && near - 1 < pos) {
        const uint8_t* c = data + near - 1;
        if (c[0] == cur[0] && c[1] == cur[1] && c[2] == cur[2]) {
            best.length = matchLength(c, cur, maxLength);
            best.distance = pos - (near - 1);
            if (best.length >= niceLength_ || best.length == maxLength) return best;
        }
    }
    if (maxLength < 4) return best.length >= 3 ? best : MatchCandidate{};
    uint32_t next = head_[hash4(cur, kHashBits)];
    for (int depth = chainDepth_; next != 0 && depth > 0; --depth) {
        const uint32_t cand = next - 1;
        if (cand < minPos || cand >= pos) break;
        const uint8_t* c = data + cand;
        // The byte that would make this candidate the longest is checked first.
        if (c[best.length] == cur[best.length] && c[0] == cur[0] && c[1] == cur[1]) {
            const uint32_t len = matchLength(c, cur, maxLength);
            if (len > best.length) {
                best.length = len;
                best.distance = pos - cand;
                if (len >= niceLength_ || len == maxLength) break;
            }
        }
        next = chain_[cand & windowMask_];
    }
    // A chain hit whose first two bytes agree but whose third does not gives length 2, and here
    // that becomes no match.
    if (best.length < 3) best = {};
    return best;
}

uint32_t MatchFinder::lastPair(const uint8_t* data, uint32_t pos) const {
    const uint32_t p = pairs_[uint32_t(data[pos]) << 8 | data[pos + 1]];
    // Zero marks an unused pair, so the stored position + 1 is undone, or it becomes UINT32_MAX.
    return p == 0 ? UINT32_MAX : p - 1;
}

void MatchFinder::insertPair(const uint8_t* data, uint32_t pos) {
    pairs_[uint32_t(data[pos]) << 8 | data[pos + 1]] = pos + 1;
}
