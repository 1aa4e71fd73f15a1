// Key tracks: linear and Catmull-Rom evaluation, the cyclic wrap, times before the first key,
// zero-length segments and too few keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/key_tracks.h"

namespace {

ScalarTrack scalarTrack(std::vector<ScalarKey> keys) {
    ScalarTrack track;
    for (auto key : keys) track.addKey(key);
    return track;
}

const char* thrownText(auto&& action) {
    try {
        action();
    } catch (const char* text) {
        return text;
    }
    return "";
}

TEST(ScalarTrack, EvaluatesLinearlyAndWrapsAtTheLastKey) {
    struct Case {
        std::vector<ScalarKey> keys;
        float t, expected;
    } cases[] = {
        {{{0, 10}, {4, 0}, {50, 0}}, 1, 7.5f},
        {{{0, 10}, {4, 0}, {50, 0}}, 4, 0},
        {{{0, 10}, {4, 0}, {50, 0}}, 49.99f, 0},
        {{{0, 10}, {4, 0}, {50, 0}}, 50, 10},     // wrapped to 0
        {{{0, 10}, {4, 0}, {50, 0}}, 51, 7.5f},   // wrapped to 1
        {{{0, 10}, {4, 0}, {50, 0}}, -1, 12.5f},  // fmod keeps the sign; first segment extended
        {{{1, 5}, {3, 7}}, 2, 6},
        {{{1, 5}, {3, 7}}, 0, 4},          // before the first key
        {{{1, 5}, {3, 7}}, 3, 4},          // wrapped to 0
        {{{1, 5}, {3, 7}}, 4, 5},          // wrapped to 1
        {{{0, 5}, {0, 7}, {2, 9}}, 0, 7},  // keys sharing a time: the later one
        {{{0, 5}, {0, 7}, {2, 9}}, 1, 8},
        {{{1, 5}, {1, 7}, {3, 9}}, 0.5f, 5},  // fallback onto the zero-length first segment
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t = " << c.t << " with " << c.keys.size() << " keys from "
                                        << c.keys[0].value);
        EXPECT_FLOAT_EQ(scalarTrack(c.keys).evaluate(c.t), c.expected);
    }
}

TEST(ScalarTrack, FindSegmentFallsBackToZero) {
    const ScalarTrack track = scalarTrack({{1, 0}, {2, 0}, {4, 0}});
    struct Case {
        float t;
        std::size_t segment;
    } cases[] = {{1, 0},    {1.5f, 0}, {2, 1}, {3.9f, 1},
                 {0.5f, 0}, {4, 0},    {7, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(track.findSegment(c.t), c.segment) << "t = " << c.t;
}

TEST(VectorTrack, FollowsCatmullRomWithWrappedControlKeys) {
    VectorTrack track;
    for (int i = 0; i < 5; ++i) track.addKey({static_cast<float>(i), static_cast<float>(i), 0, 0});
    struct Case {
        float t, x;
    } cases[] = {
        {1.5f, 1.5f},       {2.5f, 2.5f},  // evenly spaced collinear keys move uniformly inside the track
        {0.5f, 3.0f / 16},                 // the last key is the previous key of the first segment
        {3.5f, 61.0f / 16},                // the first key is the after-next key of the last segment
        {4.0f, 0},                         // wraps to the first key, not the last
        {2.0f, 2.0f},                      // at a key's time, that key
    };
    for (const auto& c : cases) {
        const Vector3 v = track.evaluate(c.t);
        EXPECT_FLOAT_EQ(v.x, c.x) << "t = " << c.t;
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(VectorTrack, ZeroLengthSegmentsAndSharedTimes) {
    auto trackOf = [](std::vector<VectorKey> keys) {
        VectorTrack track;
        for (auto key : keys) track.addKey(key);
        return track;
    };
    struct Case {
        VectorTrack track;
        float t;
        Vector3 expected;
    } cases[] = {
        // Before the first key the fallback segment 0 has zero length: its first key.
        {trackOf({{1, 1, 2, 3}, {1, 4, 5, 6}, {2, 7, 8, 9}, {3, 0, 0, 0}}), 0.5f, {1, 2, 3}},
        // Keys sharing a time: the later one starts the segment found.
        {trackOf({{0, 1, 2, 3}, {1, 4, 5, 6}, {1, 7, 8, 9}, {3, 0, 0, 0}}), 1.0f, {7, 8, 9}},
    };
    for (const auto& c : cases) {
        const Vector3 v = c.track.evaluate(c.t);
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.z, c.expected.z);
    }
}

TEST(KeyTracks, TooFewKeysThrowOnEvaluationOnly) {
    ScalarTrack scalar;
    EXPECT_STREQ(thrownText([&] { scalar.evaluate(0); }), "not enough keys");
    scalar.addKey({0, 1});
    EXPECT_STREQ(thrownText([&] { scalar.evaluate(0); }), "not enough keys");
    scalar.addKey({1, 2});
    EXPECT_FLOAT_EQ(scalar.evaluate(0.5f), 1.5f);

    VectorTrack vector;
    for (int i = 0; i < 3; ++i) vector.addKey({static_cast<float>(i), 0, 0, 0});
    EXPECT_STREQ(thrownText([&] { vector.evaluate(0.5f); }), "not enough keys");
    EXPECT_EQ(vector.keys.size(), 3u);  // the failed evaluation left the track as it was
}

TEST(CatmullRom, WeighsTheFourPointsAtHalfway) {
    // Each axis isolates weights: x carries P0 and P3, y P1, z P2.
    const Vector3 v = catmullRom({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(v.x, -1.0f / 16 + 2.0f / 16);
    EXPECT_FLOAT_EQ(v.y, 9.0f / 16);
    EXPECT_FLOAT_EQ(v.z, 9.0f / 16);
    const Vector3 p3Only = catmullRom({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {16, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(p3Only.x, -1.0f);
}

TEST(CatmullRom, PassesThroughInnerPointsWithMatchingTangents) {
    const Vector3 p0{0, 1, 5}, p1{2, -1, 3}, p2{3, 4, -2}, p3{7, 0, 1};
    const Vector3 start = catmullRom(p0, p1, p2, p3, 0);
    const Vector3 end = catmullRom(p0, p1, p2, p3, 1);
    EXPECT_FLOAT_EQ(start.x, p1.x);
    EXPECT_FLOAT_EQ(start.z, p1.z);
    EXPECT_FLOAT_EQ(end.y, p2.y);
    EXPECT_FLOAT_EQ(end.z, p2.z);
    // Slope at u = 0 is (p2 − p0)/2, at u = 1 it is (p3 − p1)/2 (central differences).
    const float h = 1e-3f;
    const float slopeStart = (catmullRom(p0, p1, p2, p3, h).x - catmullRom(p0, p1, p2, p3, -h).x) / (2 * h);
    const float slopeEnd = (catmullRom(p0, p1, p2, p3, 1 + h).x - catmullRom(p0, p1, p2, p3, 1 - h).x) / (2 * h);
    EXPECT_NEAR(slopeStart, (p2.x - p0.x) / 2, 1e-2f);
    EXPECT_NEAR(slopeEnd, (p3.x - p1.x) / 2, 1e-2f);
}

}  // namespace
