// The piece as decoded: its format, its measured tempo, its beat grid in the sections the
// pictures follow, and its levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/content/decoders.h"
#include "tests/content/paths.h"
#include "tests/content/tempo.h"

namespace content {
namespace {

constexpr double kBeat = 60.0 / 130.0;

// ---- The tempo measurement itself, on click tracks of known tempo ----

struct ClickCase {
    double bpm;
    bool offbeats;  // a weaker click halfway between beats, as hats and bass put there
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.bpm << " bpm" << (c.offbeats ? " with off-beats" : ""); }

std::vector<float> clickTrack(const ClickCase& c, int rate, double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * rate), 0.0f);
    uint32_t noise = 12345;
    for (size_t i = 0; i < out.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        out[i] = 0.02f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
    }
    double period = 60.0 / c.bpm;
    for (double t = 0.1; t < seconds - 0.2; t += period / (c.offbeats ? 2.0 : 1.0)) {
        bool onBeat = !c.offbeats || std::fmod(t - 0.1 + 1e-9, period) < period / 4;
        float level = onBeat ? 0.8f : 0.35f;
        size_t start = static_cast<size_t>(t * rate);
        for (size_t i = 0; i < static_cast<size_t>(0.15 * rate) && start + i < out.size(); ++i) {
            double u = static_cast<double>(i) / rate;
            out[start + i] += level * static_cast<float>(std::sin(2.0 * M_PI * 60.0 * u) * std::exp(-u * 25.0));
        }
    }
    return out;
}

class TempoOfClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(TempoOfClicks, MeasuresTheTempoTheClicksWereMadeAt) {
    const ClickCase& c = GetParam();
    OnsetEnvelope env = onsetEnvelope(clickTrack(c, 44100, 40.0), 44100);
    EXPECT_NEAR(estimateTempo(env, 95.0, 170.0), c.bpm, 0.3);
}

INSTANTIATE_TEST_SUITE_P(KnownTempos, TempoOfClicks,
                         ::testing::Values(ClickCase{100.0, false}, ClickCase{128.0, false}, ClickCase{130.0, false},
                                           ClickCase{130.0, true}, ClickCase{132.0, false}, ClickCase{150.0, true},
                                           ClickCase{165.0, false}),
                         [](const auto& info) {
                             // 130 bpm with off-beats: bpm130_offbeats
                             return "bpm" + std::to_string(static_cast<int>(info.param.bpm)) +
                                    (info.param.offbeats ? "_offbeats" : "");
                         });

// ---- The piece ----

class Piece : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pcm_ = new Pcm;
        if (!decodeOgg(dataFile("tolvane.ogg"), pcm_, &error_)) return;
        mono_ = new std::vector<float>(pcm_->mono());
        env_ = new OnsetEnvelope(onsetEnvelope(*mono_, pcm_->rate));
    }
    static void TearDownTestSuite() {
        delete env_;
        delete mono_;
        delete pcm_;
    }
    void SetUp() override { ASSERT_TRUE(mono_) << error_; }

    // RMS level of the mono mix over [from, to) seconds, in dB relative to full scale.
    static double levelDb(double from, double to) {
        size_t a = static_cast<size_t>(from * pcm_->rate), b = static_cast<size_t>(to * pcm_->rate);
        double sum = 0.0;
        for (size_t i = a; i < b && i < mono_->size(); ++i) sum += (*mono_)[i] * (*mono_)[i];
        return 10.0 * std::log10(sum / static_cast<double>(b - a) + 1e-20);
    }

    static inline Pcm* pcm_ = nullptr;
    static inline std::vector<float>* mono_ = nullptr;
    static inline OnsetEnvelope* env_ = nullptr;
    static inline std::string error_;
};

TEST_F(Piece, IsStereoAt44100HzAndAboutAHundredSecondsLong) {
    EXPECT_EQ(pcm_->rate, 44100);
    EXPECT_EQ(pcm_->channels, 2);
    EXPECT_GE(pcm_->seconds(), 90.0);
    EXPECT_LE(pcm_->seconds(), 110.0);
}

TEST_F(Piece, TempoMeasuredFromItsOnsetsIs130Bpm) { EXPECT_NEAR(estimateTempo(*env_, 95.0, 170.0), 130.0, 0.3); }

// Beat k falls at k · 60/130 s from the first sample; the photographs change and the tunnel
// jolts on exactly those beats, so each one must carry a hit that stands out from what plays
// between the beats.
struct Section {
    const char* name;
    int firstBeat, endBeat;
};

void PrintTo(const Section& s, std::ostream* os) { *os << s.name << " beats " << s.firstBeat << "-" << s.endBeat; }

class BeatGrid : public Piece, public ::testing::WithParamInterface<Section> {
protected:
    // Beats of the section, moved by `shift` beats, whose onset stands at least 1.5 times above
    // anything between them and the next; their numbers go to *missed. The envelope's smoothing
    // delays its peaks by about 15 ms, hence the window from 15 ms before to 35 ms after.
    static int clearHits(const Section& s, double shift, std::string* missed) {
        int clear = 0;
        for (int k = s.firstBeat; k < s.endBeat; ++k) {
            double t = (k + shift) * kBeat;
            float on = env_->peakBetween(t - 0.015, t + 0.035);
            float between = env_->peakBetween(t + 0.15 * kBeat, t + 0.85 * kBeat);
            if (on > 1.5f * between) {
                ++clear;
            } else if (missed) {
                *missed += " " + std::to_string(k);
            }
        }
        return clear;
    }
};

TEST_P(BeatGrid, EveryBeatCarriesAHitOnTheGrid) {
    const Section& s = GetParam();
    std::string missed;
    int beats = s.endBeat - s.firstBeat;
    EXPECT_GE(clearHits(s, 0.0, &missed), beats * 95 / 100) << s.name << ": beats without a clear hit:" << missed;
}

TEST_P(BeatGrid, TheOffBeatsCarryNoHits) {
    // The same measure half a beat late: a piece whose hits sit off the demo's grid, or a
    // measure that finds hits anywhere, fails here.
    const Section& s = GetParam();
    int beats = s.endBeat - s.firstBeat;
    EXPECT_LT(clearHits(s, 0.5, nullptr), beats / 10) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Sections, BeatGrid,
                         ::testing::Values(Section{"slideshow", 32, 104}, Section{"tunnel", 104, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Piece, TheBeatDropsAtBeat32) {
    // Title card and zoom have no kick: nothing before the drop hits half as hard as the
    // typical kick of its first two bars.
    std::vector<float> kicks;
    for (int k = 32; k < 40; ++k) kicks.push_back(env_->peakBetween(k * kBeat - 0.015, k * kBeat + 0.035));
    std::nth_element(kicks.begin(), kicks.begin() + 4, kicks.end());
    EXPECT_LT(env_->peakBetween(0.0, 32 * kBeat - 0.015), 0.5f * kicks[4]);
}

TEST_F(Piece, SectionsChangeLevelWhereTheSceneChanges) {
    // The intro under the title card sits well below the drop.
    EXPECT_LT(levelDb(0.5, 10.5), levelDb(15.0, 47.0) - 4.0);
    // The rise into the drop grows from its start to its end.
    EXPECT_LT(levelDb(10.8, 11.8), levelDb(13.7, 14.7) - 3.0);
    // The piece ends in silence.
    EXPECT_LT(levelDb(pcm_->seconds() - 0.2, pcm_->seconds()), -50.0);
}

TEST_F(Piece, NoSampleIsClipped) {
    size_t clipped = 0;
    for (int16_t s : pcm_->samples) clipped += (s == 32767 || s == -32768);
    EXPECT_EQ(clipped, 0u);
}

}  // namespace
}  // namespace content
