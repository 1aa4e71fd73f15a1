// The unpacker on hand-made streams: match rules, old distances, tables, audio, solid
// continuation and the end of an entry.
#include "hand_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace archive::format;

// Tables where every literal byte, 256..297, all distance and repeat symbols have codes:
// 9-bit literals (298 of 512 codes) and 6-bit distance/repeat codes.
std::map<int, int> fullLzTables() {
    std::map<int, int> m;
    for (int s = 0; s < kLiteralSymbols; ++s) m[s] = 9;
    for (int s = 0; s < kDistanceSymbols; ++s) m[HandStream::kDist + s] = 6;
    for (int s = 0; s < kRepeatSymbols; ++s) m[HandStream::kRep + s] = 6;
    return m;
}

// A match through symbols 270..297: length code lc (0..255) and distance.
void match(HandStream& h, uint32_t lc, uint32_t distance) {
    int c = 27;
    while (lengthBase[c] > lc) --c;
    h.sym(kSymMatch + c);
    h.bits(lc - lengthBase[c], lengthExtraBits[c]);
    int d = 47;
    while (distanceBase[d] > distance - 1) --d;
    h.sym(d, HandStream::kDist);
    h.bits(distance - 1 - distanceBase[d], distanceExtraBits[d]);
}

void shortMatch(HandStream& h, uint32_t distance) {
    int c = 7;
    while (shortDistanceBase[c] > distance - 1) --c;
    h.sym(kSymShortMatch + c);
    h.bits(distance - 1 - shortDistanceBase[c], shortDistanceExtraBits[c]);
}

void oldDistance(HandStream& h, int which, uint32_t lr) {
    int r = 27;
    while (lengthBase[r] > lr) --r;
    h.sym(kSymOldDistance + which);
    h.sym(r, HandStream::kRep);
    h.bits(lr - lengthBase[r], lengthExtraBits[r]);
}

std::string str(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(Unpacker, ShortDistanceRepeatsTheLastBytes) {
    HandStream h;
    h.lzTables(fullLzTables());
    h.sym('a');
    h.sym('b');
    match(h, 7, 1);  // length 10 at distance 1
    match(h, 2, 2);  // length 5 at distance 2
    UnpackerRun run;
    EXPECT_EQ(str(run.entry(h.bytes(), 17)), "abbbbbbbbbbbbbbbb");
}

// Far matches are longer than their length code says; the window before the entry is zero.
TEST(Unpacker, MatchLengthBonusByDistance) {
    const struct {
        uint32_t distance;
        uint32_t mainLength;  // symbol 270 (code 0): 3 plus bonus
        uint32_t oldLength;   // then symbol 257 with repeat code 0: 2 plus bonus
    } cases[] = {{0x100, 3, 2},   {0x101, 3, 3},   {0x1FFF, 3, 3},  {0x2000, 4, 4}, {0x3FFFF, 4, 4},
                 {0x40000, 5, 5}, {0xF0001, 5, 5}, {0x100000, 5, 5}};  // the last two distance codes, 16 bits
    for (const auto& c : cases) {
        HandStream h;
        h.lzTables(fullLzTables());
        match(h, 0, c.distance);
        oldDistance(h, 0, 0);
        h.sym('Z');
        const uint32_t size = c.mainLength + c.oldLength + 1;
        UnpackerRun run;
        const std::vector<uint8_t> out = run.entry(h.bytes(), size);
        ASSERT_EQ(out.size(), size) << std::hex << c.distance;
        EXPECT_EQ(out.back(), 'Z');
    }
}

TEST(Unpacker, OldDistancesRingAndRepeatLast) {
    HandStream h;
    h.lzTables(fullLzTables());
    for (char ch : std::string("abcdefgh")) h.sym(ch);
    shortMatch(h, 2);
    shortMatch(h, 3);
    shortMatch(h, 5);
    shortMatch(h, 7);
    oldDistance(h, 0, 1);   // 257: the latest distance (7), length 3
    oldDistance(h, 3, 0);   // 260: stored four matches ago (3), length 2
    h.sym(kSymRepeatLast);  // 256: length and distance of the last match, stored again
    oldDistance(h, 1, 0);   // 258: the one before the latest, which 256 made 3 again

    // Model of the window and the distance ring.
    std::string want = "abcdefgh";
    std::vector<uint32_t> ring;
    auto copy = [&](uint32_t len, uint32_t dist) {
        for (uint32_t i = 0; i < len; ++i) want += want[want.size() - dist];
        ring.push_back(dist);
    };
    copy(2, 2);
    copy(2, 3);
    copy(2, 5);
    copy(2, 7);
    copy(3, ring[ring.size() - 1]);  // 257 -> 7
    copy(2, ring[ring.size() - 4]);  // 260 -> four matches ago: 3
    copy(2, 3);                      // 256 repeats (2, 3)
    copy(2, ring[ring.size() - 2]);  // 258 -> the one before the latest: 3 again
    UnpackerRun run;
    EXPECT_EQ(str(run.entry(h.bytes(), static_cast<uint32_t>(want.size()))), want);
}

TEST(Unpacker, DeltaCodedTablesAddToThePreviousLengths) {
    HandStream h;
    h.lzTables({{'a', 2}, {'b', 2}, {'c', 2}, {kSymNewTables, 2}});
    h.sym('a');
    h.sym(kSymNewTables);
    // Written as differences: 'x' 0 -> 1, 269 2 -> 1, 'a', 'b', 'c' 2 -> 0.
    h.lzTables({{'x', 1}, {kSymNewTables, 1}}, /*delta=*/true);
    h.sym('x');
    h.sym('x');
    UnpackerRun run;
    EXPECT_EQ(str(run.entry(h.bytes(), 3)), "axx");
}

TEST(Unpacker, AudioBlockDecodesThroughThePredictor) {
    const uint32_t symbols[] = {7, 200, 13, 255, 1, 128, 64, 9};
    std::map<int, int> lengths;
    for (uint32_t s : symbols) lengths[s] = 4;
    lengths[kSymAudioNewTables] = 4;
    HandStream h;
    h.audioTables(1, lengths);
    for (int i = 0; i < 8; ++i) {
        if (i == 3) {  // a table change inside the block keeps the predictor
            h.sym(kSymAudioNewTables);
            h.audioTables(1, lengths);
        }
        h.sym(static_cast<int>(symbols[i]));
    }
    UnpackerRun run;
    EXPECT_EQ(run.entry(h.bytes(), 8), (std::vector<uint8_t>{0xF9, 0x31, 0x24, 0x25, 0x24, 0xA4, 0x64, 0x5B}));
}

TEST(Unpacker, SolidEntryContinuesWithTablesAndWindow) {
    HandStream first;
    first.lzTables(fullLzTables());
    for (char ch : std::string("solid!")) first.sym(ch);
    UnpackerRun run;
    EXPECT_EQ(str(run.entry(first.bytes(), 6)), "solid!");

    // The second entry sends no tables. With the first entry's tables every literal-table
    // code is its 9-bit symbol value and every distance code its 6-bit value.
    BitWriter second;
    second.putBits(kSymMatch + 2, 9);  // length 5
    second.putBits(4, 6);              // distance 5..6
    second.putBits(1, 1);              // 6: back to the start of "solid!"
    second.putBits('?', 9);
    second.flush();
    EXPECT_EQ(str(run.entry(second.bytes(), 6, /*solid=*/true)), "solid?");
}

TEST(Unpacker, DeliveryPastTheEntrySizeIsRefused) {
    HandStream h;
    h.lzTables(fullLzTables());
    h.sym('a');
    match(h, 7, 1);  // 10 more bytes: 11 in all, for an entry of 5
    UnpackerRun run;
    EXPECT_TRUE(run.entry(h.bytes(), 5).empty());
}

TEST(Unpacker, InputEndingEarlyEndsDecoding) {
    HandStream h;
    h.lzTables(fullLzTables());
    h.sym('a');
    UnpackerRun run;
    // Far more output asked for than the stream holds: decoding stops short, it does not spin
    // over stale input.
    EXPECT_LT(run.entry(h.bytes(), 1u << 20).size(), 300u);
}

}  // namespace
