// D3DXFilterTexture on textures filled by hand: box means per format, odd sides, POINT, NONE and
// refused arguments.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3dx9.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tests D3DXFilterTexture on managed textures built by make(), which writes level 0 from a packed
// byte buffer and fills every lower level with 0xEE, so a level the filter did not write still
// reads 0xEE. Expected lower levels are worked out by hand or, in the four-byte test, recomputed
// from the source bytes as rounded 2 × 2 means.
class FilterTexture : public ::testing::Test {
protected:
    // A fresh software device for each test.
    fixtures::SoftDevice soft;

    // A texture of the given shape whose level 0 holds `texels` and lower levels 0xEE.
    IDirect3DTexture9* make(UINT width, UINT height, UINT levels, D3DFORMAT format, const Bytes& texels,
                            unsigned texelBytes) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(soft.device->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        for (UINT level = 0; level < levels; ++level) {
            D3DSURFACE_DESC desc = fixtures::levelDesc(texture, level);
            D3DLOCKED_RECT rect{};
            texture->LockRect(level, &rect, nullptr, 0);
            for (UINT y = 0; y < desc.Height; ++y) {
                // Rows are placed by the locked pitch, while the source buffer is packed at width
                // × texelBytes bytes a row.
                auto* row = static_cast<std::uint8_t*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch;
                if (level == 0)
                    std::memcpy(row, texels.data() + size_t{y} * width * texelBytes, size_t{width} * texelBytes);
                else
                    std::memset(row, 0xEE, size_t{desc.Width} * texelBytes);
            }
            texture->UnlockRect(level);
        }
        return texture;
    }
};

TEST_F(FilterTexture, BoxMeansPerFormat) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        unsigned texelBytes;
        Bytes level0;  // 2 × 2
        Bytes level1;  // 1 × 1
    } cases[] = {
        {"X8R8G8B8",
         D3DFMT_X8R8G8B8,
         4,
         {0, 10, 255, 255, 1, 11, 255, 255, 2, 13, 0, 255, 3, 13, 1, 255},
         {2, 12, 128, 255}},
        {"A8L8", D3DFMT_A8L8, 2, {0, 0, 255, 255, 100, 1, 50, 2}, {101, 65}},
        // 16-bit channels averaged as words: 0x00FF and 0x0101 do not mix bytes.
        {"L16", D3DFMT_L16, 2, {0xFF, 0x00, 0x01, 0x01, 0xFF, 0x00, 0x01, 0x01}, {0x00, 0x01}},
        {"L8", D3DFMT_L8, 1, {1, 2, 3, 4}, {3}},  // (10 + 2) / 4 rounds 2.5 up
    };
    // X8R8G8B8 per byte: (0 + 1 + 2 + 3 + 2) / 4 = 2, (10 + 11 + 13 + 13 + 2) / 4 = 12, (255 + 255
    // + 0 + 1 + 2) / 4 = 128. In L16 the words 0x00FF, 0x0101, 0x00FF, 0x0101 sum to 1024, and
    // (1024 + 2) / 4 = 0x0100; averaging bytes would give 0x81, 0x01 instead.
    for (const Case& c : cases) {
        fixtures::TextureRef t;
        t.texture = make(2, 2, 2, c.format, c.level0, c.texelBytes);
        ASSERT_EQ(D3DXFilterTexture(t.texture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK) << c.name;
        EXPECT_EQ(fixtures::levelBytes(t.texture, 1, c.texelBytes), c.level1) << c.name;
        // Filtering reads level 0 but must not write it.
        EXPECT_EQ(fixtures::levelBytes(t.texture, 0, c.texelBytes), c.level0) << c.name << ": source changed";
    }
}

// Four-byte texels halving on both sides, at widths that end in every way a step of four texels
// can: each byte of a level is the rounded mean of its 2 × 2 block's bytes.
TEST_F(FilterTexture, HalvedFourByteTexelsAreTheRoundedMeansOfTheirBlocks) {
    for (UINT width : {2u, 4u, 6u, 8u, 10u, 14u, 64u}) {
        const UINT height = 4;
        Bytes texels(size_t{width} * height * 4);
        std::uint32_t seed = width;
        // A linear congruential sequence seeded with the width, taking its top byte, so each width
        // gets its own repeatable texels.
        for (std::uint8_t& b : texels) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        fixtures::TextureRef t;
        t.texture = make(width, height, 2, D3DFMT_A8R8G8B8, texels, 4);
        ASSERT_EQ(D3DXFilterTexture(t.texture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
        Bytes expected;
        for (UINT y = 0; y < height / 2; ++y)
            for (UINT x = 0; x < width / 2; ++x)
                for (UINT c = 0; c < 4; ++c) {
                    auto at = [&](UINT sx, UINT sy) { return unsigned{texels[(size_t{sy} * width + sx) * 4 + c]}; };
                    // Adding 2 before dividing by 4 rounds halves up.
                    expected.push_back(static_cast<std::uint8_t>(
                        (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4));
                }
        EXPECT_EQ(fixtures::levelBytes(t.texture, 1, 4), expected) << "width " << width;
    }
}

TEST_F(FilterTexture, OddSidesAverageTheTexelsTheyCover) {
    // 3 × 1 → 1 × 1: all three texels.
    fixtures::TextureRef t;
    t.texture = make(3, 1, 2, D3DFMT_L8, {10, 20, 60}, 1);
    ASSERT_EQ(D3DXFilterTexture(t.texture, nullptr, 0, D3DX_DEFAULT), D3D_OK);
    // (10 + 20 + 60) / 3 = 30 with the default filter: the mean of all three texels, which no pair
    // of them gives.
    EXPECT_EQ(fixtures::levelBytes(t.texture, 1, 1), Bytes{30});
}

TEST_F(FilterTexture, FromALaterLevelLeavesTheUpperOnesAlone) {
    fixtures::TextureRef t;
    t.texture = make(4, 1, 3, D3DFMT_L8, {0, 0, 0, 0}, 1);
    // From source level 1, level 0 stays as made and level 1 is not refiltered from it, which
    // would have made it 0; level 2 reads 0xEE either way, since the box mean of 0xEE texels is
    // 0xEE.
    ASSERT_EQ(D3DXFilterTexture(t.texture, nullptr, 1, D3DX_FILTER_BOX), D3D_OK);
    EXPECT_EQ(fixtures::levelBytes(t.texture, 0, 1), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(fixtures::levelBytes(t.texture, 1, 1), (Bytes{0xEE, 0xEE}));
    EXPECT_EQ(fixtures::levelBytes(t.texture, 2, 1), Bytes{0xEE});
}

TEST_F(FilterTexture, PointAndNone) {
    fixtures::TextureRef point, none;
    point.texture = make(2, 2, 2, D3DFMT_L8, {9, 200, 200, 200}, 1);
    none.texture = make(2, 2, 2, D3DFMT_L8, {9, 200, 200, 200}, 1);
    ASSERT_EQ(D3DXFilterTexture(point.texture, nullptr, 0, D3DX_FILTER_POINT), D3D_OK);
    ASSERT_EQ(D3DXFilterTexture(none.texture, nullptr, 0, D3DX_FILTER_NONE), D3D_OK);
    // POINT keeps the top-left texel, 9, where a box would give (9 + 600 + 2) / 4 = 152; NONE
    // writes nothing.
    EXPECT_EQ(fixtures::levelBytes(point.texture, 1, 1), Bytes{9});
    EXPECT_EQ(fixtures::levelBytes(none.texture, 1, 1), Bytes{0xEE});
}

TEST_F(FilterTexture, RefusedArguments) {
    fixtures::TextureRef t;
    t.texture = make(2, 2, 2, D3DFMT_L8, {1, 2, 3, 4}, 1);
    EXPECT_EQ(D3DXFilterTexture(nullptr, nullptr, 0, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    // Source level 2 is past the last level of this two-level texture.
    EXPECT_EQ(D3DXFilterTexture(t.texture, nullptr, 2, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFilterTexture(t.texture, nullptr, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFilterTexture(t.texture, nullptr, 0, 9), D3DERR_INVALIDCALL);
    // None of the refused calls wrote level 1.
    EXPECT_EQ(fixtures::levelBytes(t.texture, 1, 1), Bytes{0xEE});
}

}  // namespace
