// Pictures beyond what decodes whole load scaled to the device's limits: a PNG read row by row
// through the box reducer, a JPEG decoded at a reduced scale.
#include <gtest/gtest.h>
#include <png.h>

#include "platform/d3dx9.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using fixtures::Bytes;

// Quadrants: red, green / blue, white, split at the given column and row.
void quadrant(int x, int y, int splitX, int splitY, std::uint8_t* rgb) {
    static const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const std::uint8_t* c = colours[(y >= splitY ? 2 : 0) + (x >= splitX ? 1 : 0)];
    rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
}

// A quadrant picture's row of RGB samples; rows within a half are alike, so each is made once.
Bytes quadrantRow(int width, int y, int splitX, int splitY) {
    Bytes row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) quadrant(x, y, splitX, splitY, &row[size_t(x) * 3]);
    return row;
}

Bytes quadrantPng(int width, int height) {
    Bytes top = quadrantRow(width, 0, width / 2, height / 2),
          bottom = quadrantRow(width, height - 1, width / 2, height / 2);
    return fixtures::pngRows(width, height, PNG_COLOR_TYPE_RGB, 8, [&](int y, std::uint8_t* row) {
        const Bytes& from = y < height / 2 ? top : bottom;
        std::copy(from.begin(), from.end(), row);
    });
}

// The level's texel at (x, y) near the quadrant colour there (X8R8G8B8: B, G, R, X).
void expectQuadrants(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc = fixtures::levelDesc(texture, 0);
    Bytes level = fixtures::levelBytes(texture, 0, 4);
    UINT w = desc.Width, h = desc.Height;
    for (UINT y : {0u, h / 4, h / 2 - 2, h / 2 + 1, h - 1})
        for (UINT x : {0u, w / 4, w / 2 - 2, w / 2 + 1, w - 1}) {
            std::uint8_t rgb[3];
            quadrant(int(x), int(y), int(w / 2), int(h / 2), rgb);
            const std::uint8_t* t = &level[(size_t(y) * w + x) * 4];
            EXPECT_NEAR(t[2], rgb[0], 12) << x << "," << y;
            EXPECT_NEAR(t[1], rgb[1], 12) << x << "," << y;
            EXPECT_NEAR(t[0], rgb[2], 12) << x << "," << y;
        }
}

TEST(BigPicture, LoadsScaledToTheDeviceLimits) {
    struct Case {
        const char* name;
        Bytes file;
        UINT width, height;  // the texture on the default 4096 × 4096 device
    } cases[] = {
        {"png 8192 x 4097", quadrantPng(8192, 4097), 4096, 4096},
        {"png 20000 x 16", quadrantPng(20000, 16), 4096, 16},
        {"jpeg 20000 x 16",
         fixtures::jpeg(20000, 16, 3, [](int x, int y, std::uint8_t* out) { quadrant(x, y, 10000, 8, out); }), 4096,
         16},
        {"jpeg 4096 x 2048",
         fixtures::jpeg(4096, 2048, 3, [](int x, int y, std::uint8_t* out) { quadrant(x, y, 2048, 1024, out); }), 4096,
         2048},
    };
    fixtures::SoftDevice soft;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, c.file.data(), UINT(c.file.size()), &t.texture),
                  D3D_OK);
        D3DSURFACE_DESC desc = fixtures::levelDesc(t.texture, 0);
        EXPECT_EQ(desc.Width, c.width);
        EXPECT_EQ(desc.Height, c.height);
        expectQuadrants(t.texture);
    }
}

// A smaller device: the JPEG is decoded at 2/8 (1024 × 512, the least that covers 512 × 512),
// and the PNG box-reduced by 4 before the resampler; both still fill the texture.
TEST(BigPicture, SmallDeviceGetsTheWholePicture) {
    fixtures::SoftDevice soft;
    D3DCAPS9 caps = platform::soft::defaultCaps();
    caps.MaxTextureWidth = caps.MaxTextureHeight = 512;
    ASSERT_TRUE(platform::soft::setCaps(soft.device, caps));
    Bytes jpeg =
        fixtures::jpeg(4096, 2048, 3, [](int x, int y, std::uint8_t* out) { quadrant(x, y, 2048, 1024, out); });
    Bytes png = quadrantPng(17000, 600);
    for (const Bytes* file : {&jpeg, &png}) {
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, file->data(), UINT(file->size()), &t.texture), D3D_OK);
        D3DSURFACE_DESC desc = fixtures::levelDesc(t.texture, 0);
        EXPECT_EQ(desc.Width, 512u);
        EXPECT_EQ(desc.Height, 512u);
        expectQuadrants(t.texture);
    }
}

// Unfiltered (NONE), the texture is the top-left of the picture at its own scale: no reduction.
TEST(BigPicture, UnfilteredCopyIsNotReduced) {
    fixtures::SoftDevice soft;
    D3DCAPS9 caps = platform::soft::defaultCaps();
    caps.MaxTextureWidth = caps.MaxTextureHeight = 512;
    ASSERT_TRUE(platform::soft::setCaps(soft.device, caps));
    Bytes jpeg =
        fixtures::jpeg(4096, 2048, 3, [](int x, int y, std::uint8_t* out) { quadrant(x, y, 2048, 1024, out); });
    fixtures::TextureRef t;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(soft.device, jpeg.data(), UINT(jpeg.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &t.texture),
              D3D_OK);
    Bytes level = fixtures::levelBytes(t.texture, 0, 4);
    for (size_t at : {size_t{0}, level.size() - 4}) {  // top-left and bottom-right: both red
        EXPECT_NEAR(level[at + 2], 255, 12) << at;
        EXPECT_NEAR(level[at + 1], 0, 12) << at;
        EXPECT_NEAR(level[at], 0, 12) << at;
    }
}

// A header claiming a picture far larger than its data fails on the missing rows.
TEST(BigPicture, HugeHeaderWithoutRowsIsInvalidData) {
    Bytes png = quadrantPng(20000, 2);
    // Height 2 → 1000000 (big-endian, IHDR starts at byte 16), CRC mended.
    png[20] = 0x00, png[21] = 0x0F, png[22] = 0x42, png[23] = 0x40;
    std::uint32_t crc = fixtures::crc32(&png[12], 17);
    png[29] = std::uint8_t(crc >> 24), png[30] = std::uint8_t(crc >> 16), png[31] = std::uint8_t(crc >> 8),
    png[32] = std::uint8_t(crc);
    fixtures::SoftDevice soft;
    fixtures::TextureRef t;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, png.data(), UINT(png.size()), &t.texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(t.texture, nullptr);
}

}  // namespace
