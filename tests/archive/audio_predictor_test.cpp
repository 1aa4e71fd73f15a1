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

uint32_t nextRandom(uint32_t& seed) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

int within(uint32_t& seed, int lo, int hi) { return lo + static_cast<int>(nextRandom(seed) % uint32_t(hi - lo + 1)); }

// Runs through decodeRun (with the given error sums) leave the same bytes and the same state as
// decodeAudioByte byte by byte: for every channel count and start channel, each length given,
// from states in the middle of a retune period with weights at their limits, and a second run
// going on from the first.
void expectRunsMatch(const archive::audio::ErrorKernels& kernels, const std::vector<int>& lengths, uint32_t seed) {
    auto next = [&] { return nextRandom(seed); };
    auto in = [&](int lo, int hi) { return within(seed, lo, hi); };
    auto scratch = std::make_unique<archive::audio::RunScratch>();
    for (int channels = 1; channels <= 4; ++channels) {
        for (const int length : lengths) {
            for (int start = 0; start < channels; ++start) {
                AudioPredictor expected[4], actual[4];
                for (AudioPredictor& v : expected) {
                    v = {};
                    int32_t* weights[5] = {&v.k1, &v.k2, &v.k3, &v.k4, &v.k5};
                    for (int32_t* k : weights) *k = next() % 3 == 0 ? (next() % 2 ? -17 : 16) : in(-17, 16);
                    v.lastDelta = in(-128, 127);
                    v.d1 = in(-128, 127);
                    v.d2 = in(-255, 255);
                    v.d3 = in(-255, 255);
                    v.d4 = in(-255, 255);
                    for (uint32_t& e : v.errorSums) e = next() % 20000;
                    v.byteCount = next() % 1000;
                    v.lastChar = in(-255, 255);
                }
                std::memcpy(actual, expected, sizeof expected);
                int32_t expectedDelta = in(-128, 127), actualDelta = expectedDelta;
                int expectedChannel = start, actualChannel = start;
                for (int pass = 0; pass < 2; ++pass) {
                    std::vector<uint8_t> symbols(length);
                    for (uint8_t& sym : symbols)  // mostly small corrections, as in real sound
                        sym = static_cast<uint8_t>(next() % 4 ? in(-12, 12) : in(0, 255));
                    std::vector<unsigned char> want(length), got(length);
                    for (int i = 0; i < length; ++i) {
                        want[i] = decodeAudioByte(expected[expectedChannel], expectedDelta, symbols[i]);
                        if (++expectedChannel == channels) expectedChannel = 0;
                    }
                    archive::audio::decodeRun(actual, channels, actualChannel, actualDelta, symbols.data(), length,
                                              got.data(), *scratch, kernels);
                    const std::string where = std::to_string(channels) + " channels, " + std::to_string(length) +
                                              " bytes from " + std::to_string(start) + ", pass " + std::to_string(pass);
                    ASSERT_EQ(got, want) << where;
                    ASSERT_EQ(actualDelta, expectedDelta) << where;
                    ASSERT_EQ(actualChannel, expectedChannel) << where;
                    for (int c = 0; c < channels; ++c) {
                        const AudioPredictor &a = actual[c], &e = expected[c];
                        ASSERT_EQ(std::vector<int32_t>({a.k1, a.k2, a.k3, a.k4, a.k5, a.d1, a.d2, a.d3, a.d4,
                                                        a.lastDelta, a.lastChar, int32_t(a.byteCount)}),
                                  std::vector<int32_t>({e.k1, e.k2, e.k3, e.k4, e.k5, e.d1, e.d2, e.d3, e.d4,
                                                        e.lastDelta, e.lastChar, int32_t(e.byteCount)}))
                            << where << ", channel " << c;
                        ASSERT_EQ(std::vector<uint32_t>(a.errorSums, a.errorSums + 11),
                                  std::vector<uint32_t>(e.errorSums, e.errorSums + 11))
                            << where << ", channel " << c;
                    }
                }
            }
        }
    }
}

TEST(AudioPredictor, RunsMatchByteByByte) {
    expectRunsMatch(archive::audio::errorKernels(), {0, 1, 5, 31, 32, 33, 100, 257, archive::audio::kMaxRun}, 77);
}

// Each way of forming the error sums, forced: runs of every length up to five retune periods
// of four channels and the longest ones, against decodeAudioByte; and the sums themselves
// against the plain ones for every span of up to 32 bytes, on rows with many equal sums.
using archive::audio::ErrorPath;

class AudioErrorPaths : public testing::TestWithParam<ErrorPath> {
protected:
    void SetUp() override {
        if (!archive::audio::errorPathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the instructions";
    }
};

TEST_P(AudioErrorPaths, RunsOfEveryLengthMatchByteByByte) {
    std::vector<int> lengths;
    for (int n = 1; n <= 4 * 32 * 5; ++n) lengths.push_back(n);
    for (int n = archive::audio::kMaxRun - 8; n <= archive::audio::kMaxRun; ++n) lengths.push_back(n);
    expectRunsMatch(archive::audio::errorKernels(GetParam()), lengths, 1234);
}

TEST_P(AudioErrorPaths, SumsMatchPlainOnes) {
    const archive::audio::ErrorKernels& plain = archive::audio::errorKernels(ErrorPath::Portable);
    const archive::audio::ErrorKernels& tested = archive::audio::errorKernels(GetParam());
    auto scratch = std::make_unique<archive::audio::RunScratch>();
    uint32_t seed = 99;
    for (int fill = 0; fill < 8; ++fill) {
        // Wide values (the largest terms) or a few small ones (ties between sums).
        const bool wide = fill % 2 == 0;
        for (int c = 0; c < archive::format::kMaxChannels; ++c) {
            for (int j = 0; j < archive::audio::kRowLength; ++j) {
                scratch->delta[c][j] = static_cast<int16_t>(wide ? within(seed, -128, 127) : within(seed, -1, 1));
                const int symbol = wide ? within(seed, 0, 255) : within(seed, -1, 0) & 0xFF;
                scratch->symbol[c][j] = static_cast<int16_t>(symbol << 8);
            }
            for (int j = 0; j < 4; ++j) scratch->delta[c][j] = static_cast<int16_t>(within(seed, -638, 638));
        }
        // Channel delta rows follow from these, but for the run's first byte.
        scratch->channels = 1 + fill / 2 % 4;
        scratch->firstChannel = within(seed, 0, scratch->channels - 1);
        scratch->firstDelta = static_cast<int16_t>(within(seed, -128, 127));
        for (int c = 0; c < scratch->channels; ++c) {
            for (const int from : {0, 1, 7, 8, 15, 16, 33, archive::audio::kMaxRun - 32, archive::audio::kMaxRun - 1}) {
                for (int to = from + 1; to <= from + 32 && to <= archive::audio::kMaxRun; ++to) {
                    uint32_t want[11], got[11];
                    for (int k = 0; k < 11; ++k) want[k] = got[k] = nextRandom(seed) % 100000;
                    plain.addErrors(*scratch, c, from, to, want);
                    tested.addErrors(*scratch, c, from, to, got);
                    ASSERT_EQ(std::vector<uint32_t>(got, got + 11), std::vector<uint32_t>(want, want + 11))
                        << "channel " << c << ", rounds " << from << ".." << to;
                }
                if (from + 32 <= archive::audio::kMaxRun) {
                    ASSERT_EQ(tested.bestOf32(*scratch, c, from), plain.bestOf32(*scratch, c, from))
                        << "channel " << c << ", from " << from;
                }
            }
        }
    }
}

std::string pathName(const testing::TestParamInfo<ErrorPath>& info) {
    const char* const names[] = {"Portable", "Sse2", "Avx2", "Avx512"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Paths, AudioErrorPaths,
                         testing::Values(ErrorPath::Portable, ErrorPath::Sse2, ErrorPath::Avx2, ErrorPath::Avx512),
                         pathName);

}  // namespace
