// The audio predictor: known outputs, weight limits, ties and channel linking.
#include "archive/audio_predictor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<int> decodeOneChannel(const std::vector<uint32_t>& symbols) {
    AudioPredictor v{};
    int32_t channelDelta = 0;
    std::vector<int> out;
    for (uint32_t s : symbols) out.push_back(decodeAudioByte(v, channelDelta, s));
    return out;
}

TEST(AudioPredictor, KnownSequenceFromZeroState) {
    EXPECT_EQ(decodeOneChannel({7, 200, 13, 255, 1, 128, 64, 9}),
              (std::vector<int>{0xF9, 0x31, 0x24, 0x25, 0x24, 0xA4, 0x64, 0x5B}));
}

TEST(AudioPredictor, FirstByteOfFreshChannelIsMinusSymbol) {
    for (uint32_t s : {0u, 1u, 127u, 128u, 255u}) EXPECT_EQ(decodeOneChannel({s})[0], int((0 - s) & 0xFF)) << s;
}

// The 32nd byte retunes; with all history zero and symbol 0 every candidate error is 0
// except the preset sums, so the preset decides which weight moves.
struct RetuneCase {
    int smallestSum;  // index of the strictly smallest preset sum, or -1 for a tie at 0
    int32_t k1Before, k1After;
};

void PrintTo(const RetuneCase& c, std::ostream* os) {
    if (c.smallestSum < 0)
        *os << "tied sums";
    else
        *os << "smallest sum " << c.smallestSum;
    *os << ", k1 " << c.k1Before << " -> " << c.k1After;
}

// {1, -16, -17}: sum1_k1_m16_to_m17; a tie: tie_k1_3_to_3
std::string retuneName(const testing::TestParamInfo<RetuneCase>& info) {
    auto number = [](int32_t v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); };
    const RetuneCase& c = info.param;
    return (c.smallestSum < 0 ? std::string("tie") : "sum" + std::to_string(c.smallestSum)) + "_k1_" +
           number(c.k1Before) + "_to_" + number(c.k1After);
}

class Retune : public testing::TestWithParam<RetuneCase> {};

TEST_P(Retune, MovesOneWeightWithinItsLimits) {
    const RetuneCase& c = GetParam();
    AudioPredictor v{};
    v.k1 = c.k1Before;
    v.byteCount = 31;
    for (int i = 0; i < 11; ++i) v.errorSums[i] = 100;
    if (c.smallestSum >= 0)
        v.errorSums[c.smallestSum] = 5;
    else
        v.errorSums[0] = v.errorSums[1] = 5;  // tie: the lowest index wins, no change
    int32_t channelDelta = 0;
    decodeAudioByte(v, channelDelta, 0);
    EXPECT_EQ(v.k1, c.k1After);
    for (uint32_t s : v.errorSums) EXPECT_EQ(s, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Retune,
                         testing::Values(RetuneCase{1, 0, -1}, RetuneCase{1, -16, -17}, RetuneCase{1, -17, -17},
                                         RetuneCase{2, 15, 16}, RetuneCase{2, 16, 16}, RetuneCase{0, 3, 3},
                                         RetuneCase{-1, 3, 3}),
                         retuneName);

TEST(AudioPredictor, OtherWeightsFollowTheirSums) {
    for (int index = 3; index <= 10; ++index) {
        AudioPredictor v{};
        v.byteCount = 31;
        for (int i = 0; i < 11; ++i) v.errorSums[i] = i == index ? 1 : 50;
        int32_t channelDelta = 0;
        decodeAudioByte(v, channelDelta, 0);
        const int32_t weights[4] = {v.k2, v.k3, v.k4, v.k5};
        const int moved = (index - 3) / 2;
        for (int w = 0; w < 4; ++w) EXPECT_EQ(weights[w], w == moved ? (index % 2 ? -1 : 1) : 0) << index;
    }
}

// Two channels share channelDelta: with a weight on it, channel 1's prediction depends on
// channel 0's last byte.
TEST(AudioPredictor, ChannelsAreLinkedThroughChannelDelta) {
    AudioPredictor a{}, b{};
    b.k5 = 8;
    int32_t channelDelta = 0;
    decodeAudioByte(a, channelDelta, 0x10);  // channel 0 byte F0: delta -16
    EXPECT_EQ(channelDelta, -16);
    EXPECT_EQ(predictAudioByte(b, channelDelta), (8 * -16 >> 3) & 0xFF);
    EXPECT_EQ(decodeAudioByte(b, channelDelta, 0), (8 * -16 >> 3) & 0xFF);
    EXPECT_EQ(a.byteCount, 1u);
    EXPECT_EQ(b.byteCount, 1u);
}

}  // namespace
