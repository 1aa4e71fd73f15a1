// LZ/Huffman unpacker of compressed entries: LZ77 over a 1 MiB window with canonical Huffman
// codes sent per block, and audio blocks (audio_predictor.h).
//
// Input comes through `readInput` (up to n bytes, decrypted as needed; returns the count);
// output goes through the window into `outputBlock`, counted in *deliveredSize, and only
// when `outputBlock` is set (entries of a solid archive before the wanted one are decoded
// for their state alone). State carries from one solid entry to the next.
//
// Bit input policy: one 8 KiB buffer (plus zeroed slack), refilled with a 32-byte overlap
// when the read position passes a margin that covers the longest step; peeks load four bytes
// with no bounds test. Decoding stops once it has read past the valid input (checked every
// few steps, within a few bytes), so corrupt or truncated data always ends, short, and the
// caller's CRC check rejects it.
#pragma once

#include "archive/audio_predictor.h"
#include "archive/audio_run.h"
#include "archive/bit_cursor.h"
#include "archive/decode_table.h"
#include "archive/format_tables.h"

#include <cstdint>

using PackedReader = int (*)(void* context, unsigned char* destination, int count);

struct Unpacker {
    static constexpr int kInputSize = 8192;
    static constexpr int kOverlap = 32;
    static constexpr int kInputSlack = 8;                       // zeros past the end, so peeks may load 4 bytes
    static constexpr int kRefillShift = kInputSize - kOverlap;  // bytes a refill moves out

    // True when `bits` bits read from byte `at` on, at any bit offset within it (up to 7 bits
    // in), come from the kInputSize bytes of input and every 4-byte peek on the way stays within
    // the buffer and its slack; and a refill at `at` keeps the cursor inside the overlap.
    static constexpr bool readFits(int at, int bits) {
        return at * 8 + 7 + bits <= kInputSize * 8 && at + (7 + bits) / 8 + 4 <= kInputSize + kInputSlack &&
               at >= kRefillShift;
    }

    unsigned char inputBuffer[kInputSize + kInputSlack];
    BitCursor input;  // over inputBuffer, from resetUnpacker on
    int inputEnd;     // bytes valid after the last read, as the end-of-entry table check sees it
    int validEnd;     // bytes of inputBuffer that hold real input; reading past it ends decoding
    PackedReader readInput;
    void* inputContext;

    DecodeTable literalTable, distanceTable, repeatTable, bitLengthTable;
    DecodeTable audioTables[archive::format::kMaxChannels];
    unsigned char previousLengths[archive::format::kMaxTableSize];  // base of delta-coded tables

    bool audioMode;
    int channelCount;    // 1..4 in an audio block
    int currentChannel;  // channel of the next audio byte
    int32_t channelDelta;
    AudioPredictor predictors[archive::format::kMaxChannels];
    // The audio tables' quick look-ups as the run decoder takes them: symbol << 24 | length
    // for codes of symbols 0..255 up to kQuickBits long, 0 for the others (searched instead).
    uint32_t audioQuick[archive::format::kMaxChannels][1 << DecodeTable::kQuickBits];
    archive::audio::RunScratch audioScratch;

    unsigned char* slidingWindow;  // kWindowSize bytes, lent by the caller
    bool windowZero;               // the caller lent it zeroed and nothing has written it yet
    uint32_t writePos;             // next window position to write
    uint32_t flushPos;             // first window position not yet delivered
    int64_t remaining;             // bytes still to produce, minus one

    uint32_t oldDistances[4];
    uint32_t oldDistanceCount;
    uint32_t lastDistance, lastLength;

    unsigned char* outputBlock;  // null: decode without delivering
    uint32_t* deliveredSize;
    uint32_t deliveredCrc;  // CRC-32 register over the delivered bytes, from 0xFFFFFFFF
    uint32_t unpSize;
};

// Decodes one entry. Before the call set readInput/inputContext, slidingWindow, outputBlock
// and deliveredSize (*deliveredSize = 0). The first entry must not be solid. On return
// deliveredCrc holds the CRC register of what was delivered (no final inversion); it is run
// while the bytes are still in cache.
void unpackEntry(Unpacker& u, bool solid, uint32_t unpSize);

void resetUnpacker(Unpacker& u, bool solid);
void readCodeTables(Unpacker& u);
void readTablesAtEnd(Unpacker& u);
void refillInput(Unpacker& u);
void flushWindow(Unpacker& u);
