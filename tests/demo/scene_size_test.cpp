// The demo's frames drawn at twice the back buffer's size (platform/draw_size.h) are the same
// pictures, only finer: each brought back to 640 × 480 by averaging 2 × 2 pixels matches the frame
// drawn at 640 × 480 closely. Not exactly: clip space lands on each size's own pixel centres, so
// the larger picture sits a quarter of a back-buffer pixel up and left of the smaller one, and
// the pixels an edge or a texel boundary passes through differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "tests/demo/scene_fixture.h"

namespace {

// A scene fixture made and torn down by hand, so one test can draw the same frames at two sizes.
class FramesAt : public SceneTest {
public:
    explicit FramesAt(const platform::DrawSize& size) {
        drawSize = size;
        SetUp();
        // Textures with structure at every scale a frame shows them at, each with its full mip
        // chain as the demo's loader makes: smooth enough that sampling one level finer at the
        // larger size gives the same colours.
        IDirect3DTexture9* photo = chain(256, 256, [](double u, double v) {
            const double ring = 0.5 + 0.5 * std::cos(std::hypot(u - 0.5, v - 0.5) * 40);
            return rgb(255 * u, 255 * v, 255 * ring);
        });
        for (auto& p : data.textures.photoTextures) p = photo;
        data.textures.titleTexture = chain(128, 128, [](double u, double v) {
            const bool band = std::fmod(u * 4 + v * 2, 1.0) < 0.5;  // crisp stripes: edges to compare
            return band ? rgb(240, 200, 40) : rgb(30, 60, 200);
        });
        data.textures.glowTexture = chain(64, 64, [](double u, double v) {
            const double d = std::clamp(1 - 2 * std::hypot(u - 0.5, v - 0.5), 0.0, 1.0);
            return rgb(120 * d, 200 * d * d, 255 * d);
        });
    }
    ~FramesAt() override { TearDown(); }
    void TestBody() override {}

    Frame at(float t, const std::string& name) {
        drawFrameAt(t);
        return readFrame(name + "_" + std::to_string(holder->width));
    }

private:
    static std::uint32_t rgb(double r, double g, double b) {
        auto c = [](double x) { return static_cast<std::uint32_t>(std::clamp(std::lround(x), 0L, 255L)); };
        return c(r) << 16 | c(g) << 8 | c(b);
    }

    IDirect3DTexture9* chain(int width, int height, const std::function<std::uint32_t(double, double)>& colour) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        if (!texture) return nullptr;
        for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            texture->LockRect(level, &locked, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
                for (UINT x = 0; x < desc.Width; ++x) {
                    // The level's texel as the mean of the finest level's texels it stands for.
                    const int n = 1 << level;
                    double sum[3] = {0, 0, 0};
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < n; ++i) {
                            const std::uint32_t c =
                                colour((x * n + i + 0.5) / width, (y * n + j + 0.5) / height);
                            sum[0] += c >> 16 & 0xFF, sum[1] += c >> 8 & 0xFF, sum[2] += c & 0xFF;
                        }
                    row[x] = 0xFF000000u | rgb(sum[0] / (n * n), sum[1] / (n * n), sum[2] / (n * n));
                }
            }
            texture->UnlockRect(level);
        }
        textures.push_back(texture);
        return texture;
    }
};

struct Difference {
    double mean = 0;        // mean absolute difference per channel, 0..255
    double farShare = 0;    // share of pixels with a channel more than 48 apart
};

// The larger frame (exactly twice the size) averaged over 2 × 2 blocks, against the smaller.
Difference compare(const Frame& small, const Frame& large) {
    Difference d;
    long long far = 0;
    double sum = 0;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            int worst = 0;
            for (int shift : {16, 8, 0}) {
                int block = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) block += large.at(2 * x + dx, 2 * y + dy) >> shift & 0xFF;
                const int diff = std::abs((block + 2) / 4 - static_cast<int>(small.at(x, y) >> shift & 0xFF));
                sum += diff;
                worst = std::max(worst, diff);
            }
            far += worst > 48;
        }
    const double pixels = static_cast<double>(small.width) * small.height;
    d.mean = sum / (3 * pixels);
    d.farShare = static_cast<double>(far) / pixels;
    return d;
}

// Title card, the photo in the fog, the slideshow, the tunnel early, full and late.
TEST(SceneSize, FramesDrawnAtTwiceTheSizeMatchTheBackBuffersFramesScaledDown) {
    const struct {
        float time;
        const char* name;
    } moments[] = {{1.0f, "title"},          {12.767f, "photo_zoom"},  {30.0f, "slideshow"},
                   {48.3f, "tunnel_start"}, {58.0f, "tunnel_full"}, {110.0f, "tunnel_late"}};
    std::vector<Frame> small, large;
    {
        FramesAt frames({});
        for (const auto& m : moments) small.push_back(frames.at(m.time, m.name));
    }
    {
        FramesAt frames({1280, 960, false});
        for (const auto& m : moments) large.push_back(frames.at(m.time, m.name));
    }
    for (std::size_t i = 0; i < std::size(moments); ++i) {
        SCOPED_TRACE(moments[i].name);
        ASSERT_EQ(small[i].width, 640);
        ASSERT_EQ(large[i].width, 1280);
        ASSERT_EQ(large[i].height, 960);
        const Difference d = compare(small[i], large[i]);
        std::printf("%-14s mean %.3f, far %.4f%%\n", moments[i].name, d.mean, 100 * d.farShare);
        // Measured: mean at most 0.9 (the title card's crisp stripes), a dozen pixels far apart. A
        // frame shifted by a whole pixel or a row or column left undrawn is far beyond these.
        EXPECT_LT(d.mean, 1.5);
        EXPECT_LT(d.farShare, 0.002);
    }
}

}  // namespace
