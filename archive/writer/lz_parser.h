// Turns a stretch of one entry into LZ symbols: at each position the cheapest of a literal,
// a repeat of the last match, a match at one of the four old distances, a short match and a
// new match, by estimated bits saved; with one step of lazy evaluation at higher levels.
#pragma once

#include "archive/writer/lz_tokens.h"
#include "archive/writer/match_finder.h"

#include <cstdint>
#include <vector>

struct LzParseLevel {
    int chainDepth;
    uint32_t niceLength;
    bool lazy;
    int windowBits = 20;  // how far back matches reach: 2^windowBits - 1
};

LzParseLevel parseLevel(int level);  // 1..5

class LzParser {
public:
    LzParser(const uint8_t* data, uint32_t size, const LzParseLevel& level);

    // Parses from `begin` until at least `end`, never past `entryEnd` (a match may run past
    // `end`); matches reach no further back than `minPos`. Appends the symbols and updates
    // `model` as the unpacker will. Returns where it stopped.
    uint32_t parse(uint32_t begin, uint32_t end, uint32_t entryEnd, uint32_t minPos, LzModel& model,
                   std::vector<LzToken>& out);

    // The stream's bytes have moved: data[pos] is now the byte at stream position pos.
    void rebase(const uint8_t* data) { data_ = data; }

    // Records positions a block of another kind (audio) covered, so later matches find them.
    void skip(uint32_t begin, uint32_t end);

private:
    struct Choice {
        LzToken token;
        uint32_t length = 1;
        int gain = 0;  // estimated bits saved against literals, in 1/8 bits
    };
    Choice best(uint32_t pos, uint32_t entryEnd, uint32_t minPos, const LzModel& model);
    void insertUpTo(uint32_t pos);

    const uint8_t* data_;
    uint32_t size_;
    LzParseLevel level_;
    MatchFinder finder_;
    uint32_t inserted_ = 0;  // positions below this are in the finder
};
