// The audio predictor: known outputs, weight limits, ties and channel linking.
#include "archive/audio_predictor.h"
#include "archive/audio_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

// A run through decodeRun leaves the same bytes and the same state as decodeAudioByte byte by
// byte: for every channel count and start channel, runs that end before, on and after a
// retune, from states in the middle of a retune period with weights at their limits, and a
// second run going on from the first.
TEST(AudioPredictor, RunsMatchByteByByte) {
    uint32_t seed = 77;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    auto within = [&](int lo, int hi) { return lo + static_cast<int>(next() % uint32_t(hi - lo + 1)); };
    auto scratch = std::make_unique<archive::audio::RunScratch>();
    for (int channels = 1; channels <= 4; ++channels) {
        for (const int length : {0, 1, 5, 31, 32, 33, 100, 257, archive::audio::kMaxRun}) {
            for (int start = 0; start < channels; ++start) {
                AudioPredictor expected[4], actual[4];
                for (AudioPredictor& v : expected) {
                    v = {};
                    int32_t* weights[5] = {&v.k1, &v.k2, &v.k3, &v.k4, &v.k5};
                    for (int32_t* k : weights) *k = next() % 3 == 0 ? (next() % 2 ? -17 : 16) : within(-17, 16);
                    v.lastDelta = within(-128, 127);
                    v.d1 = within(-128, 127);
                    v.d2 = within(-255, 255);
                    v.d3 = within(-255, 255);
                    v.d4 = within(-255, 255);
                    for (uint32_t& e : v.errorSums) e = next() % 20000;
                    v.byteCount = next() % 1000;
                    v.lastChar = within(-255, 255);
                }
                std::memcpy(actual, expected, sizeof expected);
                int32_t expectedDelta = within(-128, 127), actualDelta = expectedDelta;
                int expectedChannel = start, actualChannel = start;
                for (int pass = 0; pass < 2; ++pass) {
                    std::vector<uint8_t> symbols(length);
                    for (uint8_t& sym : symbols)  // mostly small corrections, as in real sound
                        sym = static_cast<uint8_t>(next() % 4 ? within(-12, 12) : within(0, 255));
                    std::vector<unsigned char> want(length), got(length);
                    for (int i = 0; i < length; ++i) {
                        want[i] = decodeAudioByte(expected[expectedChannel], expectedDelta, symbols[i]);
                        if (++expectedChannel == channels) expectedChannel = 0;
                    }
                    archive::audio::decodeRun(actual, channels, actualChannel, actualDelta, symbols.data(), length,
                                              got.data(), *scratch);
                    const std::string where = std::to_string(channels) + " channels, " + std::to_string(length) +
                                              " bytes from " + std::to_string(start) + ", pass " + std::to_string(pass);
                    ASSERT_EQ(got, want) << where;
                    EXPECT_EQ(actualDelta, expectedDelta) << where;
                    EXPECT_EQ(actualChannel, expectedChannel) << where;
                    for (int c = 0; c < channels; ++c) {
                        const AudioPredictor &a = actual[c], &e = expected[c];
                        EXPECT_EQ(std::vector<int32_t>({a.k1, a.k2, a.k3, a.k4, a.k5, a.d1, a.d2, a.d3, a.d4,
                                                        a.lastDelta, a.lastChar, int32_t(a.byteCount)}),
                                  std::vector<int32_t>({e.k1, e.k2, e.k3, e.k4, e.k5, e.d1, e.d2, e.d3, e.d4,
                                                        e.lastDelta, e.lastChar, int32_t(e.byteCount)}))
                            << where << ", channel " << c;
                        EXPECT_EQ(std::vector<uint32_t>(a.errorSums, a.errorSums + 11),
                                  std::vector<uint32_t>(e.errorSums, e.errorSums + 11))
                            << where << ", channel " << c;
                    }
                }
            }
        }
    }
}

}  // namespace
