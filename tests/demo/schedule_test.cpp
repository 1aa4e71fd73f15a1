// The schedule against the music clock, the beat count and the status line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/schedule.h"

namespace {

// Each case starts a fresh Schedule and records sceneIndex after every advance: a scene begins
// only once time is strictly past its start (10.767 stays 0, 10.768 gives 1), a late frame jumps
// straight to the latest scene passed, and an earlier time never lowers the index.
TEST(Schedule, AdvancesOnlyPastStartTimesAndNeverBack) {
    struct Case {
        const char* what;
        std::vector<float> frameTimes;
        std::vector<int> sceneIndices;  // after each frame
    } cases[] = {
        {"before playback", {0, 0, 0}, {0, 0, 0}},
        {"equality does not switch", {10.767f, 10.768f, 14.767f, 14.768f, 48.0f, 48.001f}, {0, 1, 1, 2, 2, 3}},
        {"a stall jumps from the title to the tunnel", {5, 60}, {0, 3}},
        {"a stall skips the zoom", {10, 20}, {0, 2}},
        {"never back, also when the clock reads 0 again", {50, 0, 12, 1000}, {3, 3, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Schedule schedule;
        std::vector<int> seen;
        for (float t : c.frameTimes) {
            schedule.advance(t);
            seen.push_back(schedule.sceneIndex);
        }
        EXPECT_EQ(seen, c.sceneIndices);
    }
}

TEST(BeatClock, CountsAt130PerMinuteAndTruncates) {
    struct Case {
        float time;
        int beatNumber;
    } cases[] = {
        {0, 0},          {0.4615384f, 0},                // just below one beat
        {0.4615385f, 1}, {14.767f, 31},                  // the slideshow begins just before beat 32
        {14.768f, 31},   {14.77f, 32},    {48.0f, 104},  // the tunnel begins on a multiple of four beats
    };
    for (const auto& c : cases) {
        // beatNumber truncates the beat position at 130 per minute: 14.768 s × 130 / 60 ≈ 31.997,
        // still beat 31.
        const BeatClock beats = beatClockAt(c.time);
        EXPECT_EQ(beats.beatNumber, c.beatNumber) << c.time << " → " << beats.beatPosition;
    }
    // At just under one beat's time, the position itself stays below 1.
    EXPECT_LT(beatClockAt(0.4615384f).beatPosition, 1.0f);
}

// fclose flushes the stream and sets text and size, so the string is built only after it; the
// buffer then has to be freed here.
std::string statusLineFor(float t) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    printStatusLine(out, t, beatClockAt(t));
    std::fclose(out);
    std::string line(text, size);
    std::free(text);
    return line;
}

// At 1.5 s: 1.5 × 130 / 60 = 3.25 beats, truncated to beat 3.
TEST(StatusLine, PrintsTimeBeatAndPositionThenReturnsTheCarriage) {
    EXPECT_EQ(statusLineFor(0), "0.000000 0 0.000000    \r");
    EXPECT_EQ(statusLineFor(48.0f), "48.000000 104 104.000000    \r");
    EXPECT_EQ(statusLineFor(1.5f), "1.500000 3 3.250000    \r");
}

}  // namespace
