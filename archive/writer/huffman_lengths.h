// Code lengths for canonical Huffman codes limited to 15 bits, and the canonical codes the
// unpacker's tables assign to them (shorter codes first, then by symbol).
#pragma once

#include <cstdint>
#include <vector>

// freqs[i] == 0 gives length 0. A lone used symbol gets length 1.
std::vector<uint8_t> buildCodeLengths(const uint32_t* freqs, int n, int maxLength = 15);

// Codes for the given lengths (length 0: no code), right-aligned in the low `length` bits.
std::vector<uint16_t> canonicalCodes(const uint8_t* lengths, int n);

// Bits to code the given frequencies with the given lengths.
uint64_t codedBits(const uint32_t* freqs, const uint8_t* lengths, int n);
