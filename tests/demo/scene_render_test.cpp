// Frames of each scene drawn by the software device at chosen music times, checked by their
// pixels: what the viewer sees at the moments the scenes are built around.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/demo/scene_fixture.h"

namespace {

using SceneRender = SceneTest;

// Brightness-weighted centre of the lit pixels, in pixels.
struct Centroid {
    double x, y, weight;
};
Centroid centroidOf(const Frame& frame) {
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t p = frame.at(x, y);
            const double w = Frame::red(p) + Frame::green(p) + Frame::blue(p);
            sx += w * x;
            sy += w * y;
            sw += w;
        }
    return {sw ? sx / sw : 0, sw ? sy / sw : 0, sw};
}

int countPixels(const Frame& frame, const std::function<bool(std::uint32_t)>& test) {
    int count = 0;
    for (std::uint32_t p : frame.pixels) count += test(p & 0xFFFFFF);
    return count;
}

TEST_F(SceneRender, TitleCardCoversTheScreenRightSideUp) {
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    data.textures.titleTexture = makeTexture(64, 48, [](int x, int y) -> std::uint32_t {
        if (y < 24) return x < 32 ? 0xFF0000 : 0x00FF00;
        return x < 32 ? 0x0000FF : 0xFFFFFF;
    });
    drawFrameAt(0.0f);  // before playback: the clock reads 0
    const Frame frame = readFrame("title_card");
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    EXPECT_EQ(countPixels(frame, [](std::uint32_t p) { return p == 0; }), 0) << "pixels left at the clear colour";
    EXPECT_EQ(frame.at(160, 120) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(frame.at(480, 120) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(frame.at(160, 360) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(frame.at(480, 360) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(SceneRender, MissingTitlePictureDrawsAWhiteQuadOverTheScreen) {
    drawFrameAt(3.0f);
    const Frame frame = readFrame("title_card_untextured");
    EXPECT_EQ(countPixels(frame, [](std::uint32_t p) { return p != 0xFFFFFF; }), 0);
}

TEST_F(SceneRender, PhotoComesOutOfBlackFog) {
    IDirect3DTexture9* white = makeUniformTexture(0xFFFFFF);
    for (auto& photo : data.textures.photoTextures) photo = white;
    drawFrameAt(1.0f);  // the title card first: it leaves lighting off for the photo

    // Local time 0: the quad sits at depth ~101, beyond the fog end of 100: all black.
    drawFrameAt(10.768f);
    Frame frame = readFrame("photo_zoom_start");
    EXPECT_EQ(countPixels(frame, [](std::uint32_t p) { return p != 0; }), 0);

    // Local time 2: depth 51, fog factor (100 − 51) / 95 on white.
    drawFrameAt(10.767f + 2.0f);
    frame = readFrame("photo_zoom_halfway");
    const int expected = static_cast<int>(std::lround(255.0 * (100 - 51) / 95));
    EXPECT_NEAR(Frame::red(frame.at(320, 240)), expected, 3);
    EXPECT_NEAR(Frame::green(frame.at(320, 240)), expected, 3);
    EXPECT_EQ(frame.at(0, 0) & 0xFFFFFF, 0u);  // the quad is small and far: corners still black
}

TEST_F(SceneRender, PhotoAtRestFillsTheScreenExactly) {
    // A 640 × 480 photograph, a one-texel red frame around green. At rest the quad's edges lie on
    // the viewport's edges, and with pixel centres at integer coordinates and texel centres at
    // i + 0.5 pixel (x, y) samples the texture at (x − 0.5, y − 0.5), wrapping: every pixel is a
    // known blend, and any error of scale or position shows at the far edges.
    auto texel = [](int x, int y) -> std::uint32_t {
        x = (x + 640) % 640;
        y = (y + 480) % 480;
        return x == 0 || y == 0 || x == 639 || y == 479 ? 0xFF0000 : 0x00FF00;
    };
    IDirect3DTexture9* framed = makeTexture(640, 480, texel);
    for (auto& photo : data.textures.photoTextures) photo = framed;
    drawFrameAt(1.0f);
    for (float t : {14.767f, 14.768f, 14.9f, 30.0f}) {  // local time 4 (still the zoom), then the slideshow
        SCOPED_TRACE(t);
        drawFrameAt(t);
        const Frame frame = readFrame("photo_at_rest_" + std::to_string(static_cast<int>(t * 1000)));
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                double red = 0;  // the four texels around (x − 0.5, y − 0.5) weigh a quarter each
                for (int dy : {-1, 0})
                    for (int dx : {-1, 0}) red += (texel(x + dx, y + dy) == 0xFF0000) * 0.25;
                const std::uint32_t p = frame.at(x, y);
                if (std::abs(Frame::red(p) - 255 * red) > 4 || std::abs(Frame::green(p) - 255 * (1 - red)) > 4 ||
                    Frame::blue(p) != 0) {
                    if (wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << p;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The tunnel draws unlit only because the title card switched lighting off on the demo's first
// frame; these tests draw that frame first, as every run does.

TEST_F(SceneRender, TunnelOpensWithTheDownwardKick) {
    // No glow picture: the squares are drawn white, still fogged and blended.
    drawFrameAt(0.0f);
    drawFrameAt(48.001f);  // beat 104.002: kicked 1.5 units down
    const Centroid kicked = centroidOf(readFrame("tunnel_kick_down"));
    drawFrameAt(48.0f + 0.5f / 2.1666667f);  // half a beat on: the kick has settled
    const Centroid settled = centroidOf(readFrame("tunnel_settled"));

    ASSERT_GT(kicked.weight, 0) << "only the farthest square is inside the fog end, but it shows";
    ASSERT_GT(settled.weight, 0);
    // The only square in view sits at depth 46: 1.5 units down is 1.5 / 46 · 240 ≈ 7.8 pixels.
    EXPECT_NEAR(kicked.y - 240, 1.5 / 46 * 240, 2.0);
    EXPECT_NEAR(kicked.x, 320, 1.0);
    EXPECT_NEAR(settled.y, 240, 1.5);
}

TEST_F(SceneRender, TunnelSquaresAddUpWithoutHidingEachOther) {
    data.textures.glowTexture = makeUniformTexture(0x202020);
    // Local time 10: squares 0 to 6 are in front, at depths 33.9 down to 3.9 in steps of 5.
    drawFrameAt(0.0f);
    drawFrameAt(58.0f);
    const Frame frame = readFrame("tunnel_overlap");
    const double depth0 = 115.0 * (1 - 10.0 / 14) + 1;
    double expected = 0;
    for (int i = 0; i < 7; ++i) {
        const double fog = std::clamp((50 - (depth0 - 5 * i)) / 45, 0.0, 1.0);
        expected += 0x20 * fog;
    }
    EXPECT_NEAR(Frame::green(frame.at(320, 240)), expected, 6);
}

TEST_F(SceneRender, SquaresBehindTheViewerContributeNothing) {
    data.textures.glowTexture = makeUniformTexture(0x404040);
    // Local time 13.9: square 0 at depth 1.8 covers the view; squares 1 to 14 are behind.
    drawFrameAt(0.0f);
    drawFrameAt(48.0f + 13.9f);
    const Frame frame = readFrame("tunnel_behind_viewer");
    EXPECT_EQ(countPixels(frame, [](std::uint32_t p) { return p != 0x404040; }), 0);
}

}  // namespace
