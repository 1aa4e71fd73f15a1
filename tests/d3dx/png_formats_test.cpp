// Every PNG kind to its texture format, checked on the first texel's stored bytes. 2 × 2
// pictures, so level 0 holds the decoded texels unresampled.
#include <gtest/gtest.h>
#include <png.h>

#include <string>

#include "platform/d3dx9.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using fixtures::Bytes;

// One PNG kind: the layout to write, the format it must load as, and its first texel's bytes.
struct PngCase {
    std::string name;
    fixtures::PngLayout layout;
    D3DFORMAT format;
    Bytes firstTexel;  // as stored, little-endian
};

// A 2 × 2 picture whose every row is `row` (already packed as the file holds it).
fixtures::PngLayout picture(int colourType, int depth, Bytes row) {
    // png() reads height × rowBytes bytes, so row must already be one row's length for this colour
    // type and depth.
    fixtures::PngLayout layout;
    layout.width = layout.height = 2;
    layout.colourType = colourType;
    layout.bitDepth = depth;
    layout.samples = row;
    layout.samples.insert(layout.samples.end(), row.begin(), row.end());
    return layout;
}

// b and c default to 0 for grey keys, which use only a, since png() writes a as both the grey and
// the red value.
fixtures::PngLayout withKey(fixtures::PngLayout layout, std::uint16_t a, std::uint16_t b = 0, std::uint16_t c = 0) {
    layout.greyOrColourKey = true;
    layout.key[0] = a, layout.key[1] = b, layout.key[2] = c;
    return layout;
}

// An empty alpha leaves the palette without a tRNS chunk.
fixtures::PngLayout withPalette(fixtures::PngLayout layout, Bytes palette, Bytes alpha = {}) {
    layout.palette = palette;
    layout.paletteAlpha = alpha;
    return layout;
}

std::vector<PngCase> cases() {
    const int grey = PNG_COLOR_TYPE_GRAY, rgb = PNG_COLOR_TYPE_RGB, pal = PNG_COLOR_TYPE_PALETTE,
              greyA = PNG_COLOR_TYPE_GRAY_ALPHA, rgba = PNG_COLOR_TYPE_RGB_ALPHA;
    fixtures::PngLayout interlacedRgb = picture(rgb, 8, {10, 20, 30, 40, 50, 60});
    // Adam7: png() sends both rows through all seven passes.
    interlacedRgb.interlaced = true;
    // For example, 1-bit 0x80 gives a first sample of 1 and so 255, 2-bit 0x80 gives 2 × 85 = 170,
    // and 4-bit 0x90 gives 9 × 17 = 153. Sixteen-bit samples keep their high byte in 8-bit formats
    // (0x1234 gives 0x12 = 18). A texel equal to the key gets alpha 0. Any tRNS entry below 255
    // gives A8R8G8B8, even when no texel uses that entry.
    return {
        {"grey 1 bit widened", picture(grey, 1, {0x80}), D3DFMT_L8, {255}},
        {"grey 2 bits widened", picture(grey, 2, {0x80}), D3DFMT_L8, {170}},
        {"grey 4 bits widened", picture(grey, 4, {0x90}), D3DFMT_L8, {153}},
        {"grey 8", picture(grey, 8, {77, 1}), D3DFMT_L8, {77}},
        {"grey 8 with key", withKey(picture(grey, 8, {77, 1}), 77), D3DFMT_A8L8, {77, 0}},
        {"grey 16", picture(grey, 16, {0x12, 0x34, 0, 0}), D3DFMT_L16, {0x34, 0x12}},
        {"grey 16 with key", withKey(picture(grey, 16, {0x12, 0x34, 0, 0}), 0x1234), D3DFMT_A8L8, {0x12, 0}},
        {"rgb 8", picture(rgb, 8, {10, 20, 30, 40, 50, 60}), D3DFMT_X8R8G8B8, {30, 20, 10, 255}},
        {"rgb 8 with key",
         withKey(picture(rgb, 8, {10, 20, 30, 40, 50, 60}), 10, 20, 30),
         D3DFMT_A8R8G8B8,
         {30, 20, 10, 0}},
        {"rgb 16",
         picture(rgb, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 0, 0, 0, 0, 0}),
         D3DFMT_X8R8G8B8,
         {154, 86, 18, 255}},
        {"rgb 16 with key",
         withKey(picture(rgb, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0, 0, 0, 0, 0, 0}), 1, 2, 3),
         D3DFMT_A16B16G16R16,
         {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xFF, 0xFF}},
        {"palette", withPalette(picture(pal, 8, {1, 0}), {0, 0, 0, 10, 20, 30}), D3DFMT_X8R8G8B8, {30, 20, 10, 255}},
        {"palette 4 bits",
         withPalette(picture(pal, 4, {0x10}), {0, 0, 0, 10, 20, 30}),
         D3DFMT_X8R8G8B8,
         {30, 20, 10, 255}},
        {"palette with opaque tRNS",
         withPalette(picture(pal, 8, {1, 0}), {0, 0, 0, 10, 20, 30}, {255, 255}),
         D3DFMT_X8R8G8B8,
         {30, 20, 10, 255}},
        {"palette with translucent entry",
         withPalette(picture(pal, 8, {1, 0}), {0, 0, 0, 10, 20, 30}, {255, 128}),
         D3DFMT_A8R8G8B8,
         {30, 20, 10, 128}},
        {"palette, translucent entry unused",
         withPalette(picture(pal, 8, {1, 1}), {0, 0, 0, 10, 20, 30}, {0}),
         D3DFMT_A8R8G8B8,
         {30, 20, 10, 255}},
        {"grey alpha 8", picture(greyA, 8, {77, 99, 0, 0}), D3DFMT_A8L8, {77, 99}},
        {"grey alpha 16", picture(greyA, 16, {0x12, 0x34, 0x80, 0x00, 0, 0, 0, 0}), D3DFMT_A8L8, {18, 128}},
        {"rgba 8", picture(rgba, 8, {10, 20, 30, 40, 0, 0, 0, 0}), D3DFMT_A8R8G8B8, {30, 20, 10, 40}},
        {"rgba 16",
         picture(rgba, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0}),
         D3DFMT_A16B16G16R16,
         {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}},
        {"rgb 8 interlaced", interlacedRgb, D3DFMT_X8R8G8B8, {30, 20, 10, 255}},
    };
}

// Bytes per texel for levelBytes, as in the other test's texelBytes.
unsigned bytesOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_L8: return 1;
        case D3DFMT_A8L8:
        case D3DFMT_L16: return 2;
        case D3DFMT_A16B16G16R16: return 8;
        default: return 4;
    }
}

TEST(PngFormats, EachKindGivesItsFormatAndTexels) {
    fixtures::SoftDevice soft;
    for (const PngCase& c : cases()) {
        SCOPED_TRACE(c.name);
        Bytes file = fixtures::png(c.layout);
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, file.data(), UINT(file.size()), &t.texture), D3D_OK);
        EXPECT_EQ(fixtures::levelDesc(t.texture, 0).Format, c.format);
        Bytes level = fixtures::levelBytes(t.texture, 0, bytesOf(c.format));
        // Only the first texel's bytes are compared, after reading the level with the size its
        // format stores.
        EXPECT_EQ(Bytes(level.begin(), level.begin() + c.firstTexel.size()), c.firstTexel);
    }
}

// Grey 128: a gAMA of 1.0 (linear samples) is brightened for a 2.2 screen; an sRGB chunk, or a
// gAMA that already matches the screen, leaves it alone.
TEST(PngFormats, GammaChunksConvertToScreenGamma) {
    // Brightening 128 from a linear file gives 255 × (128 / 255)^(1 / 2.2) ≈ 186; EXPECT_NEAR
    // allows a difference of 1 either way.
    fixtures::SoftDevice soft;
    struct Case {
        const char* name;
        double gamma;
        int srgb;
        int expected;
    } cases[] = {
        {"linear file", 1.0, -1, 186}, {"2.2 file", 1 / 2.2, -1, 128}, {"sRGB", 0, 0, 128}, {"no chunk", 0, -1, 128}};
    for (const Case& c : cases) {
        // Every sample of the 2 × 2 grey picture is 128.
        fixtures::PngLayout layout = picture(PNG_COLOR_TYPE_GRAY, 8, {128, 128});
        layout.gamma = c.gamma;
        layout.srgbIntent = c.srgb;
        Bytes file = fixtures::png(layout);
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, file.data(), UINT(file.size()), &t.texture), D3D_OK);
        EXPECT_NEAR(fixtures::levelBytes(t.texture, 0, 1)[0], c.expected, 1) << c.name;
    }
}

}  // namespace
