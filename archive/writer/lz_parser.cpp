// Match choice by estimated cost. The estimates are fixed bit counts of typical code
// lengths; the Huffman codes built afterwards decide the real cost.
#include "archive/writer/lz_parser.h"

#include <algorithm>

using namespace archive::format;

namespace {

constexpr int kLiteralBits = 6;
constexpr int kRepeatLastBits = 4;
constexpr int kOldDistanceBits = 9;  // symbol and repeat-length symbol
constexpr int kShortMatchBits = 8;
constexpr int kMatchBits = 13;  // symbol and distance symbol

}  // namespace

LzParseLevel parseLevel(int level) {
    switch (level) {
        case 1: return {4, 16, false};
        case 2: return {8, 32, false};
        case 3: return {12, 40, true};
        case 4: return {48, 128, true};
        default: return {256, 260, true};
    }
}

LzParser::LzParser(const uint8_t* data, uint32_t size, const LzParseLevel& level)
    : data_(data), size_(size), level_(level), finder_(level.chainDepth, level.niceLength, level.windowBits) {}

void LzParser::insertUpTo(uint32_t pos) {
    // Positions more than a window before `pos` can never be found from here on (searches
    // stop at the window's edge), so a long run of audio is not caught up on.
    const uint32_t window = finder_.window();
    if (pos > window && inserted_ < pos - window) inserted_ = pos - window;
    for (uint32_t q = inserted_; q < pos; ++q) {
        if (q + 4 <= size_) finder_.insert(data_, q);
        if (q + 2 <= size_) finder_.insertPair(data_, q);
    }
    if (pos > inserted_) inserted_ = pos;
}

void LzParser::skip(uint32_t begin, uint32_t end) {
    insertUpTo(begin);
    insertUpTo(end);
}

LzParser::Choice LzParser::best(uint32_t pos, uint32_t entryEnd, uint32_t minPos, const LzModel& model) {
    Choice c;
    c.token = literalToken(data_[pos]);
    const uint32_t maxLen = std::min<uint32_t>(MatchFinder::kMaxLength, entryEnd - pos);
    if (maxLen < 2) return c;
    const uint8_t* cur = data_ + pos;
    const uint32_t reach = pos - minPos;  // farthest distance allowed

    auto consider = [&](int gain, uint32_t length, const LzToken& token) {
        if (gain > c.gain) {
            c.gain = gain;
            c.length = length;
            c.token = token;
        }
    };

    const uint32_t lastLen = model.lastLength, lastDist = model.lastDistance;
    if (lastLen >= 2 && lastLen <= maxLen && lastDist > 0 && lastDist <= reach &&
        matchLength(cur, cur - lastDist, lastLen) == lastLen)
        consider(int(lastLen) * kLiteralBits - kRepeatLastBits, lastLen, repeatLastToken());

    for (int i = 0; i < 4; ++i) {
        const uint32_t d = model.oldDistance(i);
        if (d == 0 || d > reach) continue;
        const uint32_t len = matchLength(cur, cur - d, std::min(maxLen, maxOldLength(d)));
        if (len < minOldLength(d)) continue;
        const uint32_t lr = len - minOldLength(d);
        const int bits = kOldDistanceBits + i + lengthExtraBits[slotOf(lengthBase, lr)];
        consider(int(len) * kLiteralBits - bits, len, oldDistanceToken(i, len, d));
    }

    const MatchCandidate m = finder_.find(data_, pos, maxLen, minPos);
    if (m.length) {
        const uint32_t len = std::min(m.length, maxMatchLength(m.distance));
        if (len >= minMatchLength(m.distance)) {
            const LzToken t = matchToken(len, m.distance);
            consider(int(len) * kLiteralBits - (kMatchBits + t.lengthBits + t.distanceBits), len, t);
        }
    }

    if (c.length == 1) {
        const uint32_t q = finder_.lastPair(data_, pos);
        if (q != UINT32_MAX && q >= minPos && pos - q <= 256) {
            const LzToken t = shortToken(pos - q);
            consider(2 * kLiteralBits - (kShortMatchBits + t.distanceBits), 2, t);
        }
    }
    return c;
}

uint32_t LzParser::parse(uint32_t begin, uint32_t end, uint32_t entryEnd, uint32_t minPos, LzModel& model,
                         std::vector<LzToken>& out) {
    uint32_t pos = begin;
    Choice ahead;  // the choice already made for `pos` by the lazy look
    bool haveAhead = false;
    while (pos < end) {
        insertUpTo(pos);
        const Choice c = haveAhead ? ahead : best(pos, entryEnd, minPos, model);
        haveAhead = false;
        if (c.length > 1 && level_.lazy && pos + 1 < entryEnd) {
            // A better match one byte on is worth a literal now.
            insertUpTo(pos + 1);
            ahead = best(pos + 1, entryEnd, minPos, model);
            if (ahead.gain > c.gain + kLiteralBits) {
                out.push_back(literalToken(data_[pos]));
                ++pos;
                haveAhead = true;  // a literal leaves the match memory as it was
                continue;
            }
        }
        out.push_back(c.token);
        if (c.length > 1) {
            uint32_t distance;
            const uint16_t s = c.token.symbol;
            if (s == kSymRepeatLast)
                distance = model.lastDistance;
            else if (s >= kSymMatch || (s >= kSymShortMatch && s < kSymNewTables))
                distance = 0;  // set below from the data
            else
                distance = model.oldDistance(s - kSymOldDistance);
            if (distance == 0) {
                if (s >= kSymMatch)
                    distance = distanceBase[c.token.second] + 1 + c.token.distanceExtra;
                else
                    distance = shortDistanceBase[s - kSymShortMatch] + 1 + c.token.distanceExtra;
            }
            model.record(c.length, distance);
        }
        pos += c.length;
    }
    return pos;
}
