// Reading a block's code tables: a header (audio flag, delta flag, channels), the 19 lengths
// of the code-length alphabet, then the run-coded lengths of every table of the block.
#include "archive/unpacker.h"

#include <cstring>

using namespace archive_format;

namespace {

// Margins before the table header (80 bits at most) and before each code-length symbol
// (22 bits at most, with its run bits), so every peek stays inside the input buffer.
constexpr int kTablesRefillAt = 8167;
constexpr int kLengthRefillAt = 8187;

}  // namespace

void readCodeTables(Unpacker& u) {
  if (u.inputPos > kTablesRefillAt) refillInput(u);
  const uint32_t h = peekBits(u);
  u.audioMode = (h & 0x8000) != 0;
  if (!(h & 0x4000)) std::memset(u.previousLengths, 0, sizeof u.previousLengths);
  skipBits(u, 2);

  int tableSize;
  if (u.audioMode) {
    u.channelCount = static_cast<int>((h >> 12) & 3) + 1;
    if (u.currentChannel >= u.channelCount) u.currentChannel = 0;
    skipBits(u, 2);
    tableSize = kAudioSymbols * u.channelCount;
  } else {
    tableSize = kLzTableSize;
  }

  unsigned char bitLengths[kBitLengthSymbols];
  for (unsigned char& len : bitLengths) len = static_cast<unsigned char>(readBits(u, 4));
  makeDecodeTable(bitLengths, u.bitLengthTable, kBitLengthSymbols);

  // Positions past this block's table size stay zero, and so become zero in
  // previousLengths: a later, larger delta-coded table adds to zero there.
  unsigned char lengths[kMaxTableSize] = {};
  for (int i = 0; i < tableSize;) {
    if (u.inputPos > kLengthRefillAt) refillInput(u);
    const uint32_t s = decodeSymbol(u, u.bitLengthTable);
    if (s < 16) {
      lengths[i] = static_cast<unsigned char>((s + u.previousLengths[i]) & 15);
      ++i;
      continue;
    }
    int n;
    unsigned char value = 0;
    if (s == 16) {
      n = static_cast<int>(readBits(u, 2)) + 3;
      value = i > 0 ? lengths[i - 1] : 0;  // nothing before position 0: repeat a zero
    } else if (s == 17) {
      n = static_cast<int>(readBits(u, 3)) + 3;
    } else {
      n = static_cast<int>(readBits(u, 7)) + 11;
    }
    for (; n > 0 && i < tableSize; --n) lengths[i++] = value;
  }

  if (u.audioMode) {
    for (int c = 0; c < u.channelCount; ++c)
      makeDecodeTable(lengths + kAudioSymbols * c, u.audioTables[c], kAudioSymbols);
  } else {
    makeDecodeTable(lengths, u.literalTable, kLiteralSymbols);
    makeDecodeTable(lengths + kLiteralSymbols, u.distanceTable, kDistanceSymbols);
    makeDecodeTable(lengths + kLiteralSymbols + kDistanceSymbols, u.repeatTable, kRepeatSymbols);
  }
  std::memcpy(u.previousLengths, lengths, sizeof lengths);
}

void readTablesAtEnd(Unpacker& u) {
  if (u.inputEnd < u.inputPos + 5) return;
  if (u.audioMode) {
    if (decodeSymbol(u, u.audioTables[u.currentChannel]) == kSymAudioNewTables) readCodeTables(u);
  } else if (decodeSymbol(u, u.literalTable) == kSymNewTables) {
    readCodeTables(u);
  }
}
