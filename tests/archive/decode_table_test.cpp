// The fast symbol look-up against the plain search: the smallest length whose limit lies
// above the 16 peeked bits (low bit cleared), the index from the first position of that
// length, and index 0 for anything past the alphabet.
#include "archive/decode_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint32_t plainSearch(const DecodeTable& t, uint32_t bits, uint32_t* length) {
    const uint32_t v = bits & 0xFFFE;
    uint32_t len = 15;
    for (uint32_t l = 1; l <= 14; ++l)
        if (v < t.lengthLimits[l]) {
            len = l;
            break;
        }
    *length = len;
    uint32_t index = t.firstPositions[len] + ((v - t.lengthLimits[len - 1]) >> (16 - len));
    if (index >= t.symbolCount) index = 0;
    return t.symbols[index];
}

void expectSameAsPlainSearch(const DecodeTable& t, const char* what) {
    for (uint32_t bits = 0; bits < 0x10000; ++bits) {
        uint32_t fastLen, plainLen;
        const uint32_t fast = lookupSymbol(t, bits, &fastLen);
        const uint32_t plain = plainSearch(t, bits, &plainLen);
        ASSERT_EQ(fast, plain) << what << " bits " << bits;
        ASSERT_EQ(fastLen, plainLen) << what << " bits " << bits;
    }
}

TEST(DecodeTable, LookupMatchesPlainSearchForAnyLengths) {
    static DecodeTable t{};  // symbols kept between builds, as in the unpacker
    uint32_t seed = 2024;
    auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
    const struct {
        const char* what;
        int n;
        int maxLen;
        int zeroChance;  // in 8
    } kinds[] = {{"short complete-ish", 19, 5, 2}, {"literal, long codes", 298, 15, 3},
                 {"distance", 48, 15, 4},          {"audio", 257, 12, 1},
                 {"over-subscribed", 298, 3, 0},   {"mostly empty", 28, 15, 7}};
    for (const auto& k : kinds)
        for (int round = 0; round < 4; ++round) {
            std::vector<unsigned char> lengths(k.n);
            for (auto& l : lengths) l = (rnd() >> 28) % 8 < unsigned(k.zeroChance) ? 0 : 1 + (rnd() >> 20) % k.maxLen;
            makeDecodeTable(lengths.data(), t, k.n);
            expectSameAsPlainSearch(t, k.what);
        }
}

TEST(DecodeTable, CanonicalCodesDecodeToTheirSymbols) {
    // lengths 2,2,3,3,3,3 for symbols 0..5: codes 00, 01, 100, 101, 110, 111
    const unsigned char lengths[6] = {2, 2, 3, 3, 3, 3};
    static DecodeTable t{};
    makeDecodeTable(lengths, t, 6);
    const struct {
        uint32_t bits;
        uint32_t symbol, length;
    } cases[] = {{0x0000, 0, 2}, {0x4000, 1, 2}, {0x8000, 2, 3}, {0xA000, 3, 3}, {0xC000, 4, 3}, {0xFFFF, 5, 3}};
    for (const auto& c : cases) {
        uint32_t len;
        EXPECT_EQ(lookupSymbol(t, c.bits, &len), c.symbol) << c.bits;
        EXPECT_EQ(len, c.length);
    }
}

}  // namespace
