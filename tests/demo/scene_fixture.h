// A software device with the demo's scene data built on it the way the set-up builds it (key
// tracks, quad mesh, fixed state, screen projection), textures of known texels, and frames drawn
// at chosen music times and read back. Set DEMO_FRAME_DIR to keep each frame read as a PNG.
#pragma once

#include <memory>

#include "tests/support/soft_device_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demo/frame.h"
#include "demo/scene_data.h"
#include "demo/schedule.h"
#include "platform/d3d9.h"

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // X8R8G8B8, row after row

    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    static int red(std::uint32_t p) { return (p >> 16) & 0xFF; }
    static int green(std::uint32_t p) { return (p >> 8) & 0xFF; }
    static int blue(std::uint32_t p) { return p & 0xFF; }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A managed X8R8G8B8 texture, one level, texel (x, y) = colour(x, y) (0xRRGGBB).
    IDirect3DTexture9* makeTexture(int width, int height, const std::function<std::uint32_t(int, int)>& colour);
    IDirect3DTexture9* makeUniformTexture(std::uint32_t colour) {
        return makeTexture(8, 8, [colour](int, int) { return colour; });
    }

    // One demo frame at music time t, without an output line (the status goes to a scratch file).
    void drawFrameAt(float t);
    // The back buffer now; saved as DEMO_FRAME_DIR/<name>.png when that is set.
    Frame readFrame(const std::string& name);

    // The size the device draws at; a fixture that draws at another sets it before SetUp.
    platform::DrawSize drawSize;
    std::unique_ptr<fixtures::SoftDevice> holder;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    SceneData data;
    Schedule schedule;
    std::vector<IDirect3DTexture9*> textures;  // released at tear-down

private:
    std::FILE* statusSink = nullptr;
};
