// Our fixed-point triangle resampler against stb_image_resize's float one, and its own
// invariants: flat stays flat, and the four-channel SIMD pass equals the scalar one per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/d3dx/triangle_resample.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Size {
    int width, height;
};

// Smooth shapes with sharp edges and some noise: what photographs and logos hold.
Bytes picture(Size s, int channels, unsigned seed) {
    // Pixels are packed with no row padding, channels interleaved.
    Bytes out(size_t(s.width) * s.height * channels);
    // A fixed seed makes the same seed always give the same picture, so results repeat from run to
    // run.
    std::srand(seed);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Each channel follows a sine at its own frequency, plus or minus 20 in 9 × 7
                // checker blocks for sharp edges, plus noise from 0 to 14, clamped to 0..255.
                double v = 128 + 100 * std::sin(x * 0.05 * (c + 1) + y * 0.03) + ((x / 9 + y / 7) % 2 ? 20 : -20) +
                           std::rand() % 15;
                out[(size_t(y) * s.width + x) * channels + c] = std::uint8_t(std::clamp(v, 0.0, 255.0));
            }
    return out;
}

Bytes ours(const Bytes& in, Size from, Size to, int channels) {
    Bytes out(size_t(to.width) * to.height * channels);
    // Strides are width × channels, matching the packed buffers. A false return is reported as a
    // test failure, and the output buffer is returned anyway.
    EXPECT_TRUE(platform::d3dx::resampleTriangle8(in.data(), from.width, from.height, size_t(from.width) * channels,
                                                  out.data(), to.width, to.height, size_t(to.width) * channels,
                                                  channels));
    return out;
}

Bytes stb(const Bytes& in, Size from, Size to, int channels) {
    Bytes out(size_t(to.width) * to.height * channels);
    // The float reference uses clamped edges, the triangle filter, linear colour and no alpha
    // weighting.
    stbir_resize_uint8_generic(in.data(), from.width, from.height, from.width * channels, out.data(), to.width,
                               to.height, to.width * channels, channels, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

struct Pair {
    Size from, to;
};
// The pairs cover enlarging, shrinking, shrinking one way while enlarging the other, tiny sizes
// and 1 × 1 on either side.
const Pair kPairs[] = {
    {{640, 480}, {1024, 512}},  // the photographs
    {{7, 5}, {16, 8}},          // small enlargement
    {{1000, 40}, {512, 64}},    // shrink one way, enlarge the other
    {{300, 300}, {64, 64}},     // shrink by 4.7
    {{33, 17}, {32, 16}},       // shrink slightly
    {{3, 2}, {1, 1}},          {{1, 1}, {4, 4}},
};

TEST(TriangleResample, AgreesWithStbWithinOneStep) {
    for (const Pair& p : kPairs)
        for (int channels : {1, 4}) {
            Bytes in = picture(p.from, channels, 5);
            Bytes a = ours(in, p.from, p.to, channels), b = stb(in, p.from, p.to, channels);
            int worst = 0;
            // Takes the largest difference of any single byte; it must stay at 1 or less for both
            // 1 and 4 channels.
            for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            EXPECT_LE(worst, 1) << p.from.width << "x" << p.from.height << " to " << p.to.width << "x" << p.to.height
                                << ", " << channels << " channels";
        }
}

TEST(TriangleResample, FlatStaysFlat) {
    for (const Pair& p : kPairs)
        for (std::uint8_t level : {1, 128, 255}) {
            // A uniform three-channel input at 1, 128 and 255 must come out with exactly the same
            // value everywhere, including at both ends of the range.
            Bytes in(size_t(p.from.width) * p.from.height * 3, level);
            for (std::uint8_t v : ours(in, p.from, p.to, 3)) ASSERT_EQ(v, level) << p.to.width;
        }
}

TEST(TriangleResample, FourChannelsEqualEachChannelAlone) {
    for (const Pair& p : kPairs) {
        Bytes in = picture(p.from, 4, 11);
        Bytes together = ours(in, p.from, p.to, 4);
        for (int c = 0; c < 4; ++c) {
            Bytes plane(in.size() / 4);
            // Pulls channel c out into its own plane; resampling that plane alone must match
            // channel c of the four-channel result byte for byte.
            for (size_t i = 0; i < plane.size(); ++i) plane[i] = in[i * 4 + c];
            Bytes alone = ours(plane, p.from, p.to, 1);
            for (size_t i = 0; i < alone.size(); ++i)
                ASSERT_EQ(together[i * 4 + c], alone[i]) << "channel " << c << " texel " << i << " of " << p.to.width;
        }
    }
}

}  // namespace
