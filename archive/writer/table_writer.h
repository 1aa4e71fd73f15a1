// Writes a block's table header and code lengths as the unpacker's readCodeTables reads them:
// audio flag, delta flag, channel count, the 19 lengths of the code-length alphabet, then
// every length run-coded (16: repeat the last length, 17/18: runs of zeros), either as it
// is or as a difference from the previous table, whichever is shorter.
#pragma once

#include "archive/format_tables.h"
#include "archive/writer/bit_writer.h"

#include <cstdint>

// lengths: tableSize entries (374 for an LZ block, 257 x channels for an audio block).
// previousLengths: the lengths the unpacker holds from the last table; updated to this one.
void writeCodeTables(BitWriter& out, bool audio, int channels, const uint8_t* lengths, int tableSize,
                     uint8_t* previousLengths);

// What writeCodeTables would write, in bits, without writing.
uint64_t codeTablesBits(const uint8_t* lengths, int tableSize, const uint8_t* previousLengths);
