// Canonical Huffman decoding. makeDecodeTable turns code lengths (0..15, 0 = no code) into a
// DecodeTable; decodeSymbol reads one symbol from 16 peeked bits.
//
// Codes up to kQuickBits long are found in one look-up in `quick`; longer ones by the
// comparison against lengthLimits. Both give exactly the search's result, including its clamp
// of an out-of-range index to symbols[0] and, for an incomplete code, whatever `symbols`
// holds at the unfilled index (kept from earlier tables, zero at first).
#pragma once

#include "archive/format_tables.h"

#include <cstdint>

struct DecodeTable {
    static constexpr int kQuickBits = 10;

    uint32_t symbolCount;
    // For length L: first left-aligned 16-bit code above all codes of length <= L (capped at
    // 0xFFFF); entry 0 is 0.
    uint32_t lengthLimits[16];
    // For length L: index in `symbols` of the first symbol of that length.
    uint32_t firstPositions[16];
    uint16_t symbols[archive::format::kLiteralSymbols];
    // By the top kQuickBits bits: code length in bits 12..15 (0 = longer than kQuickBits),
    // symbol in bits 0..11.
    uint16_t quick[1 << kQuickBits];
};

void makeDecodeTable(const unsigned char* lengths, DecodeTable& table, uint32_t n);

// The slow search for a 16-bit peek; sets *length to the code length. Used by the look-up
// table's construction and for long codes.
uint32_t searchSymbol(const DecodeTable& table, uint32_t bits, uint32_t* length);

// One symbol from the next 16 bits (`bits`, most significant first); *length receives how
// many bits it used.
inline uint32_t lookupSymbol(const DecodeTable& table, uint32_t bits, uint32_t* length) {
    const uint32_t q = table.quick[bits >> (16 - DecodeTable::kQuickBits)];
    if (q >> 12) {
        *length = q >> 12;
        return q & 0xFFF;
    }
    return searchSymbol(table, bits, length);
}
