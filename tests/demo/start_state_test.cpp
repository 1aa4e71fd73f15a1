// A run begun at a music time (the demo's --start) must draw the same frame there as a run that
// played up to it: the scenes leave device state to the ones after them, so the start first
// catches the device up (catchUpDeviceState). Each case compares the two frames pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/demo/scene_fixture.h"

namespace {

struct StartCase {
    const char* name;
    float time;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartState : public SceneTest, public ::testing::WithParamInterface<StartCase> {
protected:
    // A fresh device and scene data, as a new process would have them, with distinct textures.
    void restart() {
        TearDown();
        data = SceneData();
        schedule = Schedule();
        textures.clear();
        SetUp();
        const std::uint32_t photoColours[4] = {0xC04020, 0x20C040, 0x4020C0, 0xC0C020};
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t colour = photoColours[i % 4];
            data.textures.photoTextures[i] =
                makeTexture(16, 16, [colour](int x, int y) { return (x + y) % 2 ? colour : colour / 2; });
        }
        data.textures.titleTexture = makeUniformTexture(0x808080);
        data.textures.glowTexture =
            makeTexture(32, 32, [](int x, int y) -> std::uint32_t { return (x * 8) << 16 | (y * 8) << 8 | 0x40; });
    }

    // Frames from the start of the music up to t, a frame every 0.75 s of music as a slow
    // machine might draw them, and then t itself.
    Frame playedTo(float t) {
        restart();
        for (float time = 0.0f; time < t; time += 0.75f) drawFrameAt(time);
        drawFrameAt(t);
        return readFrame(std::string("played_") + GetParam().name);
    }

    Frame startedAt(float t, bool catchUp) {
        restart();
        if (catchUp) catchUpDeviceState(data, t);
        drawFrameAt(t);
        return readFrame(std::string(catchUp ? "started_" : "uncaught_") + GetParam().name);
    }
};

int differingPixels(const Frame& a, const Frame& b) {
    if (a.pixels.size() != b.pixels.size()) return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
    return count;
}

TEST_P(StartState, FrameAtTheStartEqualsThePlayedFrame) {
    const float t = GetParam().time;
    const Frame played = playedTo(t);
    const Frame started = startedAt(t, true);
    EXPECT_EQ(differingPixels(played, started), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, StartState,
                         ::testing::Values(StartCase{"title_card", 5.0f}, StartCase{"photo_zoom", 12.3f},
                                           StartCase{"slideshow_first_beat", 14.9f}, StartCase{"slideshow", 31.1f},
                                           StartCase{"tunnel_first_kick", 48.05f}, StartCase{"tunnel", 50.0f},
                                           StartCase{"tunnel_second_flight", 63.4f}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the catch-up is for: without it a run started in the tunnel draws it lit (the title card
// never turned lighting off), and the frame is not the played one.
using StartWithoutCatchUp = StartState;
TEST_P(StartWithoutCatchUp, TunnelFrameDiffers) {
    const float t = GetParam().time;
    const Frame played = playedTo(t);
    const Frame uncaught = startedAt(t, false);
    EXPECT_GT(differingPixels(played, uncaught), 1000);
}
INSTANTIATE_TEST_SUITE_P(Tunnel, StartWithoutCatchUp, ::testing::Values(StartCase{"tunnel", 50.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
