// Image files to textures on the software device: sizes, levels, formats, texel values, caps,
// format fallback and failures.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>

#include "platform/d3dx9.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using fixtures::Bytes;
using fixtures::levelBytes;
using fixtures::levelDesc;

// Writes straight into the TextureRef, so whatever the loader returns is released when the test
// ends.
HRESULT load(IDirect3DDevice9* device, const Bytes& file, fixtures::TextureRef& out) {
    return D3DXCreateTextureFromFileInMemory(device, file.data(), static_cast<UINT>(file.size()), &out.texture);
}

// Four quadrants: red, green / blue, white.
void quadrants(int x, int y, std::uint8_t* rgb, int width, int height) {
    // Halves are split at width / 2 and height / 2, so for 640 × 480 a texel with x ≥ 320 is in
    // the right half and one with y ≥ 240 is in the bottom half. The index is 0 red, 1 green, 2
    // blue, 3 white.
    bool right = x >= width / 2, bottom = y >= height / 2;
    static const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const std::uint8_t* c = colours[(bottom ? 2 : 0) + (right ? 1 : 0)];
    rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
}

// The texel's R, G, B (X8R8G8B8 / A8R8G8B8 bytes) near the given colour.
void expectNear(const Bytes& level, UINT width, UINT x, UINT y, int r, int g, int b) {
    // Texels are four bytes each in memory order B, G, R, X/A, so t[2] holds red and t[0] holds
    // blue. A tolerance of 16 allows for JPEG loss and resampling.
    const std::uint8_t* t = &level[(size_t{y} * width + x) * 4];
    EXPECT_NEAR(t[2], r, 16) << "at " << x << "," << y;
    EXPECT_NEAR(t[1], g, 16) << "at " << x << "," << y;
    EXPECT_NEAR(t[0], b, 16) << "at " << x << "," << y;
}

// soft is declared before device, so it is built first and device takes the pointer it has just
// created. Swapping the two members would read soft.device before it exists.
class TextureFromFile : public ::testing::Test {
protected:
    fixtures::SoftDevice soft;
    IDirect3DDevice9* device = soft.device;

    // Each call starts again from the default caps, so changes never pile up. A failed ASSERT only
    // leaves this helper, and the test then goes on.
    void setCaps(void (*change)(D3DCAPS9&)) {
        D3DCAPS9 caps = platform::soft::defaultCaps();
        change(caps);
        ASSERT_TRUE(platform::soft::setCaps(device, caps));
    }
};

// 640 × 480 is rounded up to 1024 × 512. The chain halves the larger side from 1024 down to 1,
// which makes log2(1024) + 1 = 11 levels.
TEST_F(TextureFromFile, PhotoIsStretchedOverAPowerOfTwoTextureWithFullChain) {
    Bytes photo = fixtures::jpeg(640, 480, 3, [](int x, int y, std::uint8_t* out) { quadrants(x, y, out, 640, 480); });
    fixtures::TextureRef t;
    ASSERT_EQ(load(device, photo, t), D3D_OK);
    ASSERT_EQ(t.texture->GetLevelCount(), 11u);
    D3DSURFACE_DESC top = levelDesc(t.texture, 0), last = levelDesc(t.texture, 10);
    // A three-channel JPEG is expected as X8R8G8B8 in the managed pool.
    EXPECT_EQ(top.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(top.Width, 1024u);
    EXPECT_EQ(top.Height, 512u);
    EXPECT_EQ(top.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(last.Width, 1u);
    EXPECT_EQ(last.Height, 1u);

    Bytes level = levelBytes(t.texture, 0, 4);
    // Each quadrant fills a quarter of the texture: the picture's middle lands on (512, 256) and
    // its far corner on the texture's far corner, not on (640, 480) with padding beyond.
    expectNear(level, 1024, 4, 4, 255, 0, 0);
    // The picture's middle maps to (512, 256), so x = 480 and y = 224 lie just inside the top-left
    // red quadrant, and x = 544 lies in the top-right green one.
    expectNear(level, 1024, 480, 224, 255, 0, 0);
    expectNear(level, 1024, 544, 224, 0, 255, 0);
    expectNear(level, 1024, 1019, 4, 0, 255, 0);
    expectNear(level, 1024, 480, 288, 0, 0, 255);
    expectNear(level, 1024, 4, 507, 0, 0, 255);
    expectNear(level, 1024, 544, 288, 255, 255, 255);
    expectNear(level, 1024, 1023, 511, 255, 255, 255);
    // Every fourth byte, starting at index 3, is the X byte of a texel; each of them must hold
    // 255.
    for (size_t i = 3; i < level.size(); i += 4) ASSERT_EQ(level[i], 255) << "unused byte at texel " << i / 4;
}

// A 256 × 256 RGBA PNG is already a power of two, so it keeps its size and gets 8 halvings plus
// the top level, which is 9 levels.
TEST_F(TextureFromFile, PngWithAlphaKeepsItsSizeAndTexels) {
    fixtures::PngLayout layout;
    layout.width = layout.height = 256;
    layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            layout.samples.insert(layout.samples.end(), {std::uint8_t(x), std::uint8_t(y), 7, std::uint8_t(x ^ y)});
    fixtures::TextureRef t;
    ASSERT_EQ(load(device, fixtures::png(layout), t), D3D_OK);
    EXPECT_EQ(t.texture->GetLevelCount(), 9u);
    D3DSURFACE_DESC top = levelDesc(t.texture, 0);
    EXPECT_EQ(top.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(top.Width, 256u);
    EXPECT_EQ(top.Height, 256u);
    Bytes level = levelBytes(t.texture, 0, 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // In A8R8G8B8 memory order texel[0..3] is B, G, R, A. The check is exact because the
            // PNG is lossless and no scaling takes place.
            const std::uint8_t* texel = &level[(size_t(y) * 256 + x) * 4];
            ASSERT_EQ(texel[0], 7);
            ASSERT_EQ(texel[1], y);
            ASSERT_EQ(texel[2], x);
            ASSERT_EQ(texel[3], x ^ y) << x << "," << y;
        }
}

// A single-channel JPEG becomes L8. At 16 × 8 the chain counts the larger side 16, 8, 4, 2, 1,
// which is 5 levels.
TEST_F(TextureFromFile, GreyJpegBecomesL8) {
    Bytes grey = fixtures::jpeg(16, 8, 1, [](int, int, std::uint8_t* out) { out[0] = 100; });
    fixtures::TextureRef t;
    ASSERT_EQ(load(device, grey, t), D3D_OK);
    EXPECT_EQ(levelDesc(t.texture, 0).Format, D3DFMT_L8);
    EXPECT_EQ(t.texture->GetLevelCount(), 5u);
    Bytes level = levelBytes(t.texture, 0, 1);
    EXPECT_NEAR(level[0], 100, 2);
}

// A four-component JPEG gives E_FAIL rather than D3DXERR_INVALIDDATA, and no texture.
TEST_F(TextureFromFile, CmykJpegFailsWithoutTexture) {
    Bytes cmyk = fixtures::jpeg(8, 8, 4, [](int, int, std::uint8_t* out) { out[0] = out[1] = out[2] = out[3] = 9; });
    fixtures::TextureRef t;
    EXPECT_EQ(load(device, cmyk, t), E_FAIL);
    EXPECT_EQ(t.texture, nullptr);
}

// 1000 × 40 rounds up to 1024 × 64. Width is capped at 512 while height stays 64, so the chain
// runs 512 down to 1, which is 10 levels.
TEST_F(TextureFromFile, CapsLimitSizeAndLevels) {
    Bytes wide = fixtures::jpeg(1000, 40, 1, [](int x, int, std::uint8_t* out) { out[0] = std::uint8_t(x); });
    {
        setCaps([](D3DCAPS9& caps) { caps.MaxTextureWidth = 512; });
        fixtures::TextureRef t;
        ASSERT_EQ(load(device, wide, t), D3D_OK);
        EXPECT_EQ(levelDesc(t.texture, 0).Width, 512u);
        EXPECT_EQ(levelDesc(t.texture, 0).Height, 64u);
        EXPECT_EQ(t.texture->GetLevelCount(), 10u);
    }
    {
        // setCaps starts again from the defaults, so the width cap of 512 is gone here, the width
        // goes back to 1024, and only the top level is made.
        setCaps([](D3DCAPS9& caps) { caps.TextureCaps &= ~D3DPTEXTURECAPS_MIPMAP; });
        fixtures::TextureRef t;
        ASSERT_EQ(load(device, wide, t), D3D_OK);
        EXPECT_EQ(levelDesc(t.texture, 0).Width, 1024u);
        EXPECT_EQ(t.texture->GetLevelCount(), 1u);
    }
    {
        // With square-only textures, 1024 × 64 becomes 64 × 64, the smaller side.
        setCaps([](D3DCAPS9& caps) { caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; });
        fixtures::TextureRef t;
        ASSERT_EQ(load(device, wide, t), D3D_OK);
        EXPECT_EQ(levelDesc(t.texture, 0).Width, 64u);
        EXPECT_EQ(levelDesc(t.texture, 0).Height, 64u);
    }
}

TEST_F(TextureFromFile, WrongArgumentsAreInvalidCalls) {
    Bytes file = fixtures::jpeg(4, 4, 1, [](int, int, std::uint8_t* out) { out[0] = 1; });
    // texture starts non-null so that the next checks prove an invalid call writes null into it,
    // not just that it was left alone.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(&file);  // must be overwritten
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(nullptr, file.data(), UINT(file.size()), &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    // After these calls texture must still be null: none of the failing calls may store a texture
    // through the out pointer.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device, nullptr, UINT(file.size()), &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device, file.data(), 0, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size()), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

// Files that no decoder accepts, or that a decoder rejects as damaged: a code, no texture, and
// not a word on standard error.
TEST_F(TextureFromFile, NoImageOrDamagedImageIsInvalidData) {
    Bytes jpeg = fixtures::jpeg(
        32, 32, 3, [](int x, int y, std::uint8_t* out) { out[0] = out[1] = out[2] = std::uint8_t(x * y); });
    fixtures::PngLayout layout;
    layout.width = layout.height = 32;
    layout.samples.assign(32 * 32, 0);
    // Fills one byte for each of the 32 × 32 pixels, so the PNG has real image data to damage.
    for (size_t i = 0; i < layout.samples.size(); ++i) layout.samples[i] = std::uint8_t(i * 7919 >> 3);
    Bytes png = fixtures::png(layout);

    Bytes random(300);
    std::srand(7);
    for (auto& b : random) b = std::uint8_t(std::rand());
    random[0] = 0x12;
    // Keeps only the first half of the PNG bytes.
    Bytes pngTruncated(png.begin(), png.begin() + png.size() / 2);
    Bytes pngBadCrc = png;
    pngBadCrc[png.size() - 20] ^= 0x55;  // inside the image data, whose chunk CRC then fails
    Bytes jpegEmpty = jpeg;
    // Looks for the SOF0 marker FF C0. Bytes i+5..i+6 hold the height and i+7..i+8 the width, and
    // the bound i + 8 < size keeps all four writes in range.
    for (size_t i = 0; i + 8 < jpegEmpty.size(); ++i)
        if (jpegEmpty[i] == 0xFF && jpegEmpty[i + 1] == 0xC0) {  // SOF0: height and width to 0
            jpegEmpty[i + 5] = jpegEmpty[i + 6] = jpegEmpty[i + 7] = jpegEmpty[i + 8] = 0;
            break;
        }
    Bytes bmpTooLong = {'B', 'M', 0xFF, 0xFF, 0, 0};  // declares more bytes than there are
    // Pads with zero bytes to 64, past the six-byte header.
    bmpTooLong.resize(64);
    // A DDS magic followed by zero bytes up to 128; like the other cases it must give
    // D3DXERR_INVALIDDATA.
    Bytes dds = {'D', 'D', 'S', ' '};
    dds.resize(128);

    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {{"random", random},
                 {"png cut in half", pngTruncated},
                 {"png bad crc", pngBadCrc},
                 {"jpeg of no size", jpegEmpty},
                 {"bmp longer than data", bmpTooLong},
                 {"dds", dds},
                 {"one byte", {0xFF}}};
    // Standard error is captured around each load, so a decoder that warns fails the last check.
    // The TextureRef is scoped to each pass, so every case starts with a null texture.
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        fixtures::TextureRef t;
        EXPECT_EQ(load(device, c.bytes, t), D3DXERR_INVALIDDATA) << c.name;
        EXPECT_EQ(t.texture, nullptr) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    }
}

// Cutting the JPEG to two thirds still yields D3D_OK and a texture, and nothing may be written to
// standard error.
TEST_F(TextureFromFile, TruncatedJpegStillGivesATextureSilently) {
    Bytes jpeg = fixtures::jpeg(
        64, 64, 3, [](int x, int y, std::uint8_t* out) { out[0] = out[1] = out[2] = std::uint8_t(x ^ y); });
    jpeg.resize(jpeg.size() * 2 / 3);
    ::testing::internal::CaptureStderr();
    fixtures::TextureRef t;
    EXPECT_EQ(load(device, jpeg, t), D3D_OK);
    EXPECT_NE(t.texture, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The device offers only A8R8G8B8 and A16B16G16R16, so the L8 wanted for a grey JPEG falls back to
// A8R8G8B8. The grey value is copied into B, G and R, and alpha is opaque.
TEST_F(TextureFromFile, FormatFallsBackToWhatTheDeviceHas) {
    Bytes grey = fixtures::jpeg(8, 8, 1, [](int, int, std::uint8_t* out) { out[0] = 90; });
    ASSERT_TRUE(platform::soft::setTextureFormats(device, {D3DFMT_A8R8G8B8, D3DFMT_A16B16G16R16}));
    fixtures::TextureRef t;
    ASSERT_EQ(load(device, grey, t), D3D_OK);
    EXPECT_EQ(levelDesc(t.texture, 0).Format, D3DFMT_A8R8G8B8);
    Bytes level = levelBytes(t.texture, 0, 4);
    EXPECT_NEAR(level[0], 90, 2);
    EXPECT_EQ(level[0], level[1]);
    EXPECT_EQ(level[1], level[2]);
    EXPECT_EQ(level[3], 255);

    // With no usable format at all, the load gives D3DERR_NOTAVAILABLE and no texture.
    ASSERT_TRUE(platform::soft::setTextureFormats(device, {}));
    fixtures::TextureRef none;
    EXPECT_EQ(load(device, grey, none), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(none.texture, nullptr);
}

// 16-bit grey of 128.25 (in 8-bit steps) on a device with L8 only: dithering keeps the average,
// plain rounding gives 128 everywhere.
TEST_F(TextureFromFile, LostBitsAreDitheredOnlyWhenAsked) {
    fixtures::PngLayout layout;
    layout.width = layout.height = 4;
    layout.bitDepth = 16;
    // Each pixel is the 16-bit big-endian sample 0x80C0 = 32960, and 32960 × 255 / 65535 ≈ 128.25
    // in 8-bit steps.
    for (int i = 0; i < 16; ++i) layout.samples.insert(layout.samples.end(), {0x80, 0xC0});
    Bytes file = fixtures::png(layout);
    ASSERT_TRUE(platform::soft::setTextureFormats(device, {D3DFMT_L8}));

    fixtures::TextureRef dithered, rounded;
    ASSERT_EQ(load(device, file, dithered), D3D_OK);
    // Calls the Ex form with one level and a plain triangle filter. The test expects this call to
    // round and the default load to dither.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &rounded.texture),
              D3D_OK);
    EXPECT_EQ(levelDesc(dithered.texture, 0).Format, D3DFMT_L8);
    int sum = 0, ones = 0;
    for (std::uint8_t v : levelBytes(dithered.texture, 0, 1)) {
        ASSERT_TRUE(v == 128 || v == 129) << int(v);
        sum += v, ones += v == 129;
    }
    // A quarter over each of 16 texels adds up to 4, so exactly four texels are 129 and the sum is
    // 128 × 16 + 4 = 2052.
    EXPECT_EQ(ones, 4);
    EXPECT_EQ(sum, 128 * 16 + 4);
    for (std::uint8_t v : levelBytes(rounded.texture, 0, 1)) EXPECT_EQ(v, 128);
}

// The device's fault hook makes CreateTexture fail with D3DERR_OUTOFVIDEOMEMORY, and the loader
// must return that code unchanged and leave the texture null.
TEST_F(TextureFromFile, DeviceRefusingTheTextureIsPassedOn) {
    Bytes file = fixtures::jpeg(8, 8, 1, [](int, int, std::uint8_t* out) { out[0] = 1; });
    platform::soft::Faults faults;
    faults.failCreateTexture = true;
    faults.result = D3DERR_OUTOFVIDEOMEMORY;
    ASSERT_TRUE(platform::soft::setFaults(device, faults));
    fixtures::TextureRef t;
    EXPECT_EQ(load(device, file, t), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(t.texture, nullptr);
}

TEST_F(TextureFromFile, LowerLevelsAreBoxFilteredFromLevelZero) {
    // A 4 × 2 RGB picture with distinct texels: level 1 is 2 × 1, each the rounded mean of a 2 × 2 block.
    fixtures::PngLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.colourType = PNG_COLOR_TYPE_RGB;
    // Row 0 is (10,0,200) (20,1,201) (30,0,0) (40,255,255) and row 1 is (50,0,202) (61,0,203)
    // (70,0,0) (80,255,255), as R, G, B.
    layout.samples = {10, 0, 200, 20, 1, 201, 30, 0, 0, 40, 255, 255, 50, 0, 202, 61, 0, 203, 70, 0, 0, 80, 255, 255};
    fixtures::TextureRef t;
    ASSERT_EQ(load(device, fixtures::png(layout), t), D3D_OK);
    ASSERT_EQ(t.texture->GetLevelCount(), 3u);
    Bytes one = levelBytes(t.texture, 1, 4), two = levelBytes(t.texture, 2, 4);
    // The bytes are in B, G, R, X order, and +2 rounds half up. Example: blue
    // (200+201+202+203+2)/4 = 202, red (10+20+50+61+2)/4 = 35, and the second texel's blue and
    // green are 512/4 = 128.
    Bytes expectedOne = {
        (200 + 201 + 202 + 203 + 2) / 4, (0 + 1 + 0 + 0 + 2) / 4,     (10 + 20 + 50 + 61 + 2) / 4, 255,
        (0 + 255 + 0 + 255 + 2) / 4,     (0 + 255 + 0 + 255 + 2) / 4, (30 + 40 + 70 + 80 + 2) / 4, 255};
    EXPECT_EQ(one, expectedOne);
    // 1 × 1 from a 2 × 1 level: the mean of the two.
    Bytes expectedTwo = {std::uint8_t((expectedOne[0] + expectedOne[4] + 1) / 2),
                         std::uint8_t((expectedOne[1] + expectedOne[5] + 1) / 2),
                         std::uint8_t((expectedOne[2] + expectedOne[6] + 1) / 2), 255};
    // Example: blue is (202 + 128 + 1) / 2 = 165.
    EXPECT_EQ(two, expectedTwo);
}

}  // namespace

namespace {

// The Ex form's own choices: size and level count as given, level-0 filters, colour key.
TEST_F(TextureFromFile, ExHonoursSizeFilterAndColourKey) {
    // A 2 × 1 grey picture of 40 and 200 is loaded into a 4 × 1 texture with a single level.
    fixtures::PngLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.colourType = PNG_COLOR_TYPE_GRAY;
    layout.samples = {40, 200};
    Bytes file = fixtures::png(layout);
    struct Case {
        const char* name;
        DWORD filter;
        D3DCOLOR key;
        D3DFORMAT format;
        Bytes texels;  // the 4 × 1 level 0
    } cases[] = {
        {"point", D3DX_FILTER_POINT, 0, D3DFMT_L8, {40, 40, 200, 200}},
        {"none: unscaled, rest cleared", D3DX_FILTER_NONE, 0, D3DFMT_L8, {40, 200, 0, 0}},
        {"triangle", D3DX_FILTER_TRIANGLE, 0, D3DFMT_L8, {40, 80, 160, 200}},
        {"key",
         D3DX_FILTER_POINT,
         D3DCOLOR_ARGB(255, 200, 200, 200),
         D3DFMT_A8R8G8B8,
         {40, 40, 40, 255, 40, 40, 40, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Point sampling duplicates each texel; no filter copies the picture unscaled and leaves the
    // rest zero; triangle blends to 40, 80, 160, 200; the colour key turns the 200 texels into
    // zero bytes and makes the format A8R8G8B8.
    for (const Case& c : cases) {
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 4, 1, 1, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, c.filter, D3DX_DEFAULT, c.key,
                                                      nullptr, nullptr, &t.texture),
                  D3D_OK)
            << c.name;
        EXPECT_EQ(t.texture->GetLevelCount(), 1u) << c.name;
        EXPECT_EQ(levelDesc(t.texture, 0).Format, c.format) << c.name;
        // L8 texels are one byte each and A8R8G8B8 texels are four.
        EXPECT_EQ(levelBytes(t.texture, 0, c.format == D3DFMT_L8 ? 1 : 4), c.texels) << c.name;
    }
    // A filter value the loader refuses gives D3DERR_INVALIDCALL and no texture.
    fixtures::TextureRef refused;
    EXPECT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 4, 1, 1, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, 9, D3DX_DEFAULT, 0, nullptr, nullptr, &refused.texture),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(refused.texture, nullptr);
}

}  // namespace
