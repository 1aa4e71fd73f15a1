// Run coding of code lengths, tried both plain and against the previous table.
#include "archive/writer/table_writer.h"

#include "archive/writer/huffman_lengths.h"

#include <cstring>
#include <vector>

using namespace archive::format;

namespace {

// A symbol below 16 is a length, or its difference from the previous table mod 16; 16, 17 and 18
// are runs whose count is in extra, extraBits wide.
struct LengthCode {
    uint8_t symbol;  // 0..18
    uint8_t extraBits;
    uint8_t extra;
};

struct Plan {
    std::vector<LengthCode> codes;
    uint8_t bitLengths[kBitLengthSymbols];
    uint64_t bits;
};

// Greedy: zero runs of 3+ become 17/18, runs of 3+ equal lengths become 16, everything else
// is a (delta-coded) length.
Plan plan(const uint8_t* lengths, int size, const uint8_t* base) {
    Plan p;
    for (int i = 0; i < size;) {
        const uint8_t v = lengths[i];
        int run = 1;
        while (i + run < size && lengths[i + run] == v) ++run;
        // Zero runs of 11 to 138 take symbol 18 with count - 11 in seven bits; 150 zeros become
        // 138 here, then 12 more in a second 18.
        if (v == 0 && run >= 11) {
            const int n = run < 138 ? run : 138;
            p.codes.push_back({18, 7, static_cast<uint8_t>(n - 11)});
            i += n;
        } else if (v == 0 && run >= 3) {
            const int n = run < 10 ? run : 10;
            p.codes.push_back({17, 3, static_cast<uint8_t>(n - 3)});
            i += n;
        } else if (i > 0 && v == lengths[i - 1] && run >= 3) {
            const int n = run < 6 ? run : 6;
            p.codes.push_back({16, 2, static_cast<uint8_t>(n - 3)});
            i += n;
        } else {
            // Runs are chosen on the raw lengths in both plans, and only a plain length is taken
            // as a difference: length 3 over a previous 7 gives (3 - 7) & 15 = 12.
            p.codes.push_back({static_cast<uint8_t>((v - (base ? base[i] : 0)) & 15), 0, 0});
            ++i;
        }
    }
    uint32_t freqs[kBitLengthSymbols] = {};
    for (const LengthCode& c : p.codes) freqs[c.symbol]++;
    const std::vector<uint8_t> bl = buildCodeLengths(freqs, kBitLengthSymbols);
    std::memcpy(p.bitLengths, bl.data(), kBitLengthSymbols);
    // Each length of the code-length alphabet costs 4 bits, as writeCodeTables writes them one by
    // one.
    p.bits = 4 * kBitLengthSymbols + codedBits(freqs, p.bitLengths, kBitLengthSymbols);
    for (const LengthCode& c : p.codes) p.bits += c.extraBits;
    return p;
}

}  // namespace

uint64_t codeTablesBits(const uint8_t* lengths, int tableSize, const uint8_t* previousLengths) {
    const uint64_t plain = plan(lengths, tableSize, nullptr).bits;
    const uint64_t delta = plan(lengths, tableSize, previousLengths).bits;
    return 4 + (plain < delta ? plain : delta);
}

void writeCodeTables(BitWriter& out, bool audio, int channels, const uint8_t* lengths, int tableSize,
                     uint8_t* previousLengths) {
    Plan plain = plan(lengths, tableSize, nullptr);
    Plan delta = plan(lengths, tableSize, previousLengths);
    // Ties go to the plain plan, the same as in codeTablesBits.
    const bool useDelta = delta.bits < plain.bits;
    const Plan& p = useDelta ? delta : plain;

    out.putBits(audio ? 1 : 0, 1);
    out.putBits(useDelta ? 1 : 0, 1);
    if (audio) out.putBits(static_cast<uint32_t>(channels - 1), 2);
    for (uint8_t len : p.bitLengths) out.putBits(len, 4);
    const std::vector<uint16_t> codes = canonicalCodes(p.bitLengths, kBitLengthSymbols);
    for (const LengthCode& c : p.codes) {
        out.putBits(codes[c.symbol], p.bitLengths[c.symbol]);
        out.putBits(c.extra, c.extraBits);
    }
    // The unpacker keeps zeros past this table's size.
    std::memset(previousLengths, 0, kMaxTableSize);
    // previousLengths must hold kMaxTableSize bytes, and tableSize must not exceed it.
    std::memcpy(previousLengths, lengths, tableSize);
}
