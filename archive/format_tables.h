// Constant tables of the compressed format, shared by the unpacker and the packer.
#pragma once

#include <cstdint>

namespace archive::format {

constexpr int kWindowBits = 20;
constexpr uint32_t kWindowSize = 1u << kWindowBits;  // sliding window, bytes
constexpr uint32_t kWindowMask = kWindowSize - 1;

// Alphabets.
constexpr int kLiteralSymbols = 298;  // 0..255 bytes, 256 repeat, 257..260 old distance,
                                      // 261..268 short match, 269 new tables, 270..297 match
constexpr int kDistanceSymbols = 48;
constexpr int kRepeatSymbols = 28;
constexpr int kBitLengthSymbols = 19;
constexpr int kAudioSymbols = 257;  // 0..255 prediction errors, 256 new tables
constexpr int kMaxChannels = 4;
constexpr int kLzTableSize = kLiteralSymbols + kDistanceSymbols + kRepeatSymbols;  // 374
constexpr int kMaxTableSize = kAudioSymbols * kMaxChannels;                        // 1028
constexpr int kMaxCodeLength = 15;

constexpr int kSymRepeatLast = 256;
constexpr int kSymOldDistance = 257;
constexpr int kSymShortMatch = 261;
constexpr int kSymNewTables = 269;
constexpr int kSymMatch = 270;
constexpr int kSymAudioNewTables = 256;

// Match length of symbols 270..297 (plus 3) and of repeat symbols (plus 2).
constexpr uint8_t lengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t lengthExtraBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                         2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Distance minus one. The last fourteen codes step by 65536 up to the window's end, so they
// all carry 16 extra bits.
constexpr uint32_t distanceBase[48] = {0,      1,      2,      3,      4,      6,      8,      12,     16,     24,
                                       32,     48,     64,     96,     128,    192,    256,    384,    512,    768,
                                       1024,   1536,   2048,   3072,   4096,   6144,   8192,   12288,  16384,  24576,
                                       32768,  49152,  65536,  98304,  131072, 196608, 262144, 327680, 393216, 458752,
                                       524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t distanceExtraBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                           7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                           15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

constexpr uint8_t shortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t shortDistanceExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// True when each code's base plus its 2^extra values reaches the next base exactly and the
// last reaches `end`: the codes cover 0..end-1 (before their offsets) once each.
template <typename Base, int N>
constexpr bool codesTile(const Base (&base)[N], const uint8_t (&extra)[N], uint32_t end) {
    for (int i = 0; i + 1 < N; ++i)
        if (uint32_t(base[i]) + (1u << extra[i]) != base[i + 1]) return false;
    return uint32_t(base[N - 1]) + (1u << extra[N - 1]) == end;
}
static_assert(codesTile(distanceBase, distanceExtraBits, kWindowSize),
              "distance codes cover 1..window without gap or overlap");
// Length codes 0..255, before the minimum length and the distance bonuses are added.
constexpr uint32_t kLengthCodes = 256;
static_assert(codesTile(lengthBase, lengthExtraBits, kLengthCodes), "length codes cover 0..255 without gap or overlap");
static_assert(codesTile(shortDistanceBase, shortDistanceExtraBits, 256),
              "short distances cover 1..256 without gap or overlap");

template <typename T, int N>
constexpr T largestOf(const T (&table)[N]) {
    T m = table[0];
    for (const T& x : table) m = x > m ? x : m;
    return m;
}

// Match lengths: the length code plus a minimum, plus one byte from each of these distances
// on (from the first only for matches at an old distance).
constexpr uint32_t kMatchMinLength = 3;    // symbols 270..297
constexpr uint32_t kRepeatMinLength = 2;   // symbols 257..260
constexpr uint32_t kShortMatchLength = 2;  // symbols 261..268
constexpr uint32_t kRepeatBonusFrom = 0x101;
constexpr uint32_t kBonusFrom = 0x2000;
constexpr uint32_t kSecondBonusFrom = 0x40000;

// The most bytes one decoding step writes: the longest match (symbol 256 repeats one of the
// others). 258 + 2 and 257 + 3 both give 260.
constexpr uint32_t kMaxMatchLength = (kLengthCodes - 1) + kMatchMinLength + 2;
constexpr uint32_t kMaxRepeatLength = (kLengthCodes - 1) + kRepeatMinLength + 3;
constexpr uint32_t kMaxStepOutput = kMaxMatchLength > kMaxRepeatLength ? kMaxMatchLength : kMaxRepeatLength;
static_assert(kMaxStepOutput >= kShortMatchLength && kMaxStepOutput == 260,
              "the longest match of the format is 260 bytes");

// The most input bits one LZ step reads: symbol, length bits, distance symbol, distance bits
// (an old-distance match reads less: symbol, repeat symbol, length bits).
constexpr int kMaxStepBits = 2 * kMaxCodeLength + largestOf(lengthExtraBits) + largestOf(distanceExtraBits);  // 51
static_assert(kMaxStepBits >= 2 * kMaxCodeLength + largestOf(lengthExtraBits) &&
              kMaxStepBits >= kMaxCodeLength + largestOf(shortDistanceExtraBits));

}  // namespace archive::format
