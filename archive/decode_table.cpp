// Building canonical decode tables and the length search they are decoded with.
#include "archive/decode_table.h"

void makeDecodeTable(const unsigned char* lengths, DecodeTable& table, uint32_t n) {
    uint32_t count[16] = {};
    for (uint32_t i = 0; i < n; ++i) count[lengths[i] & 15]++;
    count[0] = 0;

    table.lengthLimits[0] = 0;
    table.firstPositions[0] = 0;
    uint32_t codes = 0;  // codes of length <= L, counted at length L + 1 (at most 2^16 * 298)
    for (int len = 1; len <= 15; ++len) {
        codes = 2 * (codes + count[len]);
        const uint32_t limit = codes << (15 - len);
        table.lengthLimits[len] = limit > 0xFFFF ? 0xFFFF : limit;
        table.firstPositions[len] = table.firstPositions[len - 1] + count[len - 1];
    }

    uint32_t next[16];
    for (int len = 0; len < 16; ++len) next[len] = table.firstPositions[len];
    for (uint32_t s = 0; s < n; ++s) {
        const int len = lengths[s] & 15;
        if (len != 0) table.symbols[next[len]++] = static_cast<uint16_t>(s);
    }
    table.symbolCount = n;

    // Each quick entry covers 2^(16-kQuickBits) consecutive 16-bit values. For a code of length
    // L <= kQuickBits, the limits around it are multiples of 2^(16-L) (or the 0xFFFF cap, above
    // every even value), so L and the index are the same for the whole range.
    constexpr int shift = 16 - DecodeTable::kQuickBits;
    for (uint32_t p = 0; p < (1u << DecodeTable::kQuickBits); ++p) {
        uint32_t len;
        const uint32_t sym = searchSymbol(table, p << shift, &len);
        table.quick[p] = len <= DecodeTable::kQuickBits ? static_cast<uint16_t>(len << 12 | sym) : 0;
    }
}

uint32_t searchSymbol(const DecodeTable& table, uint32_t bits, uint32_t* length) {
    const uint32_t v = bits & 0xFFFE;
    const uint32_t* lim = table.lengthLimits;
    // Halving search for the smallest L in 1..14 with v < lim[L] (15 when none); the limits
    // never decrease.
    uint32_t len;
    if (v < lim[8]) {
        if (v < lim[4])
            len = v < lim[2] ? (v < lim[1] ? 1 : 2) : (v < lim[3] ? 3 : 4);
        else
            len = v < lim[6] ? (v < lim[5] ? 5 : 6) : (v < lim[7] ? 7 : 8);
    } else {
        if (v < lim[12])
            len = v < lim[10] ? (v < lim[9] ? 9 : 10) : (v < lim[11] ? 11 : 12);
        else
            len = v < lim[14] ? (v < lim[13] ? 13 : 14) : 15;
    }
    *length = len;
    uint32_t index = table.firstPositions[len] + ((v - lim[len - 1]) >> (16 - len));
    if (index >= table.symbolCount) index = 0;
    return table.symbols[index];
}
