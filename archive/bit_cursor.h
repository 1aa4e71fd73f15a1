// The unpacker's bit input: a position in a byte buffer, read most significant bit first.
//
// Peeks load four bytes with no bounds test, so the buffer must hold four readable bytes from
// any byte the cursor reaches (the unpacker's input buffer keeps zeroed slack for that, and
// refills before its margins run out). A copy held in locals costs no more than loose
// variables: everything is inline and nothing takes its address.
#pragma once

#include "archive/decode_table.h"

#include <cstdint>

struct BitCursor {
    const unsigned char* bytes;
    int inputPos;  // byte holding the next bit
    int inputBit;  // bits of that byte already used, 0..7

    // The next 16 bits, most significant first. Reads bytes inputPos..inputPos+3; the fourth
    // only feeds bits that are shifted out.
    uint32_t peekBits() const {
        const unsigned char* p = bytes + inputPos;
        const uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        return (v >> (16 - inputBit)) & 0xFFFF;
    }

    void skipBits(int n) {
        inputBit += n;
        inputPos += inputBit >> 3;
        inputBit &= 7;
    }

    // An n-bit number, n from 0 to 16.
    uint32_t readBits(int n) {
        if (n == 0) return 0;
        const uint32_t v = peekBits() >> (16 - n);
        skipBits(n);
        return v;
    }

    uint32_t decodeSymbol(const DecodeTable& table) {
        uint32_t length;
        const uint32_t s = lookupSymbol(table, peekBits(), &length);
        skipBits(static_cast<int>(length));
        return s;
    }
};
