// Reading a block's code tables: a header (audio flag, delta flag, channels), the 19 lengths
// of the code-length alphabet, then the run-coded lengths of every table of the block.
#include "archive/unpacker.h"

#include <cstring>

using namespace archive::format;

namespace {

constexpr int kBitLengthBits = 4;  // each length of the code-length alphabet

// Code-length symbols 16..18: runs of the previous length or of zeros, of a minimum plus
// a number of this many bits.
constexpr int kRepeatRunBits = 2, kRepeatRunMin = 3;
constexpr int kZeroRunBits = 3, kZeroRunMin = 3;
constexpr int kLongZeroRunBits = 7, kLongZeroRunMin = 11;

// The table header: audio and delta flags, the channel count, the code-length alphabet.
constexpr int kMaxHeaderBits = 2 + 2 + kBitLengthSymbols * kBitLengthBits;  // 80
// One code-length symbol with its run bits.
constexpr int kMaxLengthSymbolBits = kMaxCodeLength + kLongZeroRunBits;  // 22

// Refill points (8167 before the header, 8187 before each code-length symbol): the input
// buffer less a read-ahead that covers what follows.
constexpr int kTablesReadAhead = 25;
constexpr int kLengthReadAhead = 5;
constexpr int kTablesRefillAt = Unpacker::kInputSize - kTablesReadAhead;
constexpr int kLengthRefillAt = Unpacker::kInputSize - kLengthReadAhead;
static_assert(Unpacker::readFits(kTablesRefillAt, kMaxHeaderBits));
static_assert(Unpacker::readFits(kLengthRefillAt, kMaxLengthSymbolBits));
static_assert(kRepeatRunBits <= kLongZeroRunBits && kZeroRunBits <= kLongZeroRunBits);

// Tables after an entry's last symbol are looked for only with this many valid bytes left.
constexpr int kEndTablesBytes = 5;

}  // namespace

void readCodeTables(Unpacker& u) {
    BitCursor& in = u.input;  // refillInput moves it too
    if (in.inputPos > kTablesRefillAt) refillInput(u);
    const uint32_t h = in.peekBits();
    u.audioMode = (h & 0x8000) != 0;
    if (!(h & 0x4000)) std::memset(u.previousLengths, 0, sizeof u.previousLengths);
    in.skipBits(2);

    int tableSize;
    if (u.audioMode) {
        u.channelCount = static_cast<int>((h >> 12) & 3) + 1;
        if (u.currentChannel >= u.channelCount) u.currentChannel = 0;
        in.skipBits(2);
        tableSize = kAudioSymbols * u.channelCount;
    } else {
        tableSize = kLzTableSize;
    }

    unsigned char bitLengths[kBitLengthSymbols];
    for (unsigned char& len : bitLengths) len = static_cast<unsigned char>(in.readBits(kBitLengthBits));
    makeDecodeTable(bitLengths, u.bitLengthTable, kBitLengthSymbols);

    // Positions past this block's table size stay zero, and so become zero in
    // previousLengths: a later, larger delta-coded table adds to zero there.
    unsigned char lengths[kMaxTableSize] = {};
    for (int i = 0; i < tableSize;) {
        if (in.inputPos > kLengthRefillAt) refillInput(u);
        const uint32_t s = in.decodeSymbol(u.bitLengthTable);
        if (s < 16) {
            lengths[i] = static_cast<unsigned char>((s + u.previousLengths[i]) & 15);
            ++i;
            continue;
        }
        int n;
        unsigned char value = 0;
        if (s == 16) {
            n = static_cast<int>(in.readBits(kRepeatRunBits)) + kRepeatRunMin;
            value = i > 0 ? lengths[i - 1] : 0;  // nothing before position 0: repeat a zero
        } else if (s == 17) {
            n = static_cast<int>(in.readBits(kZeroRunBits)) + kZeroRunMin;
        } else {
            n = static_cast<int>(in.readBits(kLongZeroRunBits)) + kLongZeroRunMin;
        }
        for (; n > 0 && i < tableSize; --n) lengths[i++] = value;
    }

    if (u.audioMode) {
        for (int c = 0; c < u.channelCount; ++c) {
            makeDecodeTable(lengths + kAudioSymbols * c, u.audioTables[c], kAudioSymbols);
            for (int i = 0; i < (1 << DecodeTable::kQuickBits); ++i) {
                const uint32_t q = u.audioTables[c].quick[i], symbol = q & 0xFFF;
                u.audioQuick[c][i] = (q >> 12) != 0 && symbol < 256 ? symbol << 24 | q >> 12 : 0;
            }
        }
    } else {
        makeDecodeTable(lengths, u.literalTable, kLiteralSymbols);
        makeDecodeTable(lengths + kLiteralSymbols, u.distanceTable, kDistanceSymbols);
        makeDecodeTable(lengths + kLiteralSymbols + kDistanceSymbols, u.repeatTable, kRepeatSymbols);
    }
    std::memcpy(u.previousLengths, lengths, sizeof lengths);
}

void readTablesAtEnd(Unpacker& u) {
    if (u.inputEnd < u.input.inputPos + kEndTablesBytes) return;
    if (u.audioMode) {
        if (u.input.decodeSymbol(u.audioTables[u.currentChannel]) == kSymAudioNewTables) readCodeTables(u);
    } else if (u.input.decodeSymbol(u.literalTable) == kSymNewTables) {
        readCodeTables(u);
    }
}
