// Texture size, level count and substitute format, as pure rules.
#include <gtest/gtest.h>

#include <set>

#include "platform/d3dx/texture_rules.h"
#include "platform/d3dx9.h"

namespace {

// Starts from zeroed caps with 4096 limits and mipmap support only; each case then sets its own
// limits and aspect ratio.
D3DCAPS9 baseCaps() {
    D3DCAPS9 caps{};
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    return caps;
}

TEST(TextureShape, FollowsPictureRequestAndCaps) {
    // Examples: an aspect limit of 2 turns 1000 × 100 into 1024 × 128 and then 256 × 128.
    // D3DX_DEFAULT_NONPOW2 keeps 600 × 400 with floor(log2 600) + 1 = 10 levels. A conditional
    // non-power-of-two size that is asked for gets a single level. Asking for 9 levels on 4 × 4
    // gives only the 3 the chain has.
    struct Case {
        const char* name;
        UINT pictureWidth, pictureHeight, width, height, levels;
        DWORD addCaps;
        DWORD maxWidth, maxHeight, aspect;
        platform::d3dx::TextureShape expected;
    } cases[] = {
        {"photo", 640, 480, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, 4096, 4096, 0, {1024, 512, 11}},
        {"zero means default", 640, 480, 0, 0, 0, 0, 4096, 4096, 0, {1024, 512, 11}},
        {"powers of two stay", 256, 256, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, 4096, 4096, 0, {256, 256, 9}},
        {"one by one", 1, 1, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, 4096, 4096, 0, {1, 1, 1}},
        {"width limit", 1000, 40, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, 512, 4096, 0, {512, 64, 10}},
        {"height limit", 40, 1000, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, 4096, 256, 0, {64, 256, 9}},
        {"square only",
         640,
         480,
         D3DX_DEFAULT,
         D3DX_DEFAULT,
         D3DX_DEFAULT,
         D3DPTEXTURECAPS_SQUAREONLY,
         4096,
         4096,
         8,
         {512, 512, 10}},
        {"aspect 2, wide", 1000, 100, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, 4096, 4096, 2, {256, 128, 9}},
        {"aspect 2, tall", 100, 1000, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, 4096, 4096, 2, {128, 256, 9}},
        {"exact size kept",
         600,
         400,
         D3DX_DEFAULT_NONPOW2,
         D3DX_DEFAULT_NONPOW2,
         D3DX_DEFAULT,
         0,
         4096,
         4096,
         0,
         {600, 400, 10}},
        {"exact size, pow2 caps",
         600,
         400,
         D3DX_DEFAULT_NONPOW2,
         D3DX_DEFAULT_NONPOW2,
         D3DX_DEFAULT,
         D3DPTEXTURECAPS_POW2,
         4096,
         4096,
         0,
         {1024, 512, 11}},
        {"non-pow2 conditional",
         600,
         400,
         600,
         400,
         D3DX_DEFAULT,
         D3DPTEXTURECAPS_NONPOW2CONDITIONAL,
         4096,
         4096,
         0,
         {600, 400, 1}},
        {"conditional, pow2 size",
         600,
         400,
         D3DX_DEFAULT,
         D3DX_DEFAULT,
         D3DX_DEFAULT,
         D3DPTEXTURECAPS_NONPOW2CONDITIONAL,
         4096,
         4096,
         0,
         {1024, 512, 11}},
        {"fewer levels asked", 640, 480, D3DX_DEFAULT, D3DX_DEFAULT, 3, 0, 4096, 4096, 0, {1024, 512, 3}},
        {"more levels than the chain", 4, 4, D3DX_DEFAULT, D3DX_DEFAULT, 9, 0, 4096, 4096, 0, {4, 4, 3}},
    };
    // Each case starts again from baseCaps, so flags added by one case never reach the next.
    for (const Case& c : cases) {
        D3DCAPS9 caps = baseCaps();
        caps.TextureCaps |= c.addCaps;
        caps.MaxTextureWidth = c.maxWidth;
        caps.MaxTextureHeight = c.maxHeight;
        caps.MaxTextureAspectRatio = c.aspect;
        platform::d3dx::TextureShape s =
            platform::d3dx::chooseTextureShape(c.pictureWidth, c.pictureHeight, c.width, c.height, c.levels, caps);
        EXPECT_EQ(s.width, c.expected.width) << c.name;
        EXPECT_EQ(s.height, c.expected.height) << c.name;
        EXPECT_EQ(s.levels, c.expected.levels) << c.name;
    }
    // Without the mipmap cap, 640 × 480 gets only its top level.
    D3DCAPS9 noMips = baseCaps();
    noMips.TextureCaps = 0;
    EXPECT_EQ(platform::d3dx::chooseTextureShape(640, 480, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, noMips).levels,
              1u);
}

// The wanted format must be kept if usable. Otherwise alpha is kept before bit depth: A8R8G8B8
// with X8R8G8B8 and A4R4G4B4 on offer picks A4R4G4B4, and an empty set gives D3DFMT_UNKNOWN.
TEST(TextureFormat, NearestUsableFormat) {
    struct Case {
        D3DFORMAT wanted;
        std::set<D3DFORMAT> usable;
        D3DFORMAT expected;
    } cases[] = {
        {D3DFMT_X8R8G8B8, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_X8R8G8B8},
        {D3DFMT_X8R8G8B8, {D3DFMT_A16B16G16R16, D3DFMT_A8R8G8B8, D3DFMT_L8}, D3DFMT_A8R8G8B8},
        {D3DFMT_X8R8G8B8, {D3DFMT_A8R8G8B8, D3DFMT_X8B8G8R8}, D3DFMT_X8B8G8R8},
        {D3DFMT_X8R8G8B8, {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4}, D3DFMT_R5G6B5},
        {D3DFMT_A8R8G8B8, {D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A4R4G4B4},  // keeps alpha
        {D3DFMT_A8R8G8B8, {D3DFMT_X8R8G8B8, D3DFMT_A16B16G16R16}, D3DFMT_A16B16G16R16},
        {D3DFMT_A8R8G8B8, {D3DFMT_X8R8G8B8}, D3DFMT_X8R8G8B8},  // loses alpha: last resort
        {D3DFMT_L8, {D3DFMT_A8L8, D3DFMT_X8R8G8B8}, D3DFMT_A8L8},
        {D3DFMT_L8, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}, D3DFMT_X8R8G8B8},
        {D3DFMT_L16, {D3DFMT_L8, D3DFMT_A16B16G16R16}, D3DFMT_A16B16G16R16},
        {D3DFMT_A8L8, {D3DFMT_L8, D3DFMT_A8R8G8B8}, D3DFMT_A8R8G8B8},
        {D3DFMT_A16B16G16R16, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, D3DFMT_A8R8G8B8},
        {D3DFMT_X8R8G8B8, {D3DFMT_L8}, D3DFMT_L8},
        {D3DFMT_X8R8G8B8, {}, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        D3DFORMAT chosen =
            platform::d3dx::chooseTextureFormat(c.wanted, [&](D3DFORMAT f) { return c.usable.count(f) > 0; });
        EXPECT_EQ(chosen, c.expected) << "wanted " << c.wanted;
    }
}

}  // namespace
