// Texture size and mip count from the picture, the request and the caps.
#include "platform/d3dx/texture_rules.h"

#include <algorithm>
#include <cstdint>

#include "platform/d3dx9.h"

namespace platform::d3dx {
namespace {

// Rounding stops at the largest power of two a UINT holds, so it cannot overflow; anything above
// it rounds to it.
constexpr UINT kLargestPowerOfTwo = 1u << 31;

// Zero is excluded; value & (value - 1) clears the lowest set bit, leaving 0 only for a single
// bit.
bool isPowerOfTwo(UINT value) { return value && !(value & (value - 1)); }

UINT roundUpToPowerOfTwo(UINT value) {
    UINT result = 1;
    while (result < value && result < kLargestPowerOfTwo) result <<= 1;
    return result;
}

// A picture side of 300 gives 512 under 0 or D3DX_DEFAULT, and 300 under D3DX_DEFAULT_NONPOW2.
UINT requestedSide(UINT requested, UINT picture) {
    if (requested == 0 || requested == D3DX_DEFAULT) return roundUpToPowerOfTwo(picture);
    if (requested == D3DX_DEFAULT_NONPOW2) return picture;
    return requested;
}

// The 64-bit limit lets side × aspect be formed without overflow.
UINT atMost(UINT side, std::uint64_t limit) { return side > limit ? static_cast<UINT>(limit) : side; }

}  // namespace

TextureShape chooseTextureShape(UINT pictureWidth, UINT pictureHeight, UINT width, UINT height, UINT mipLevels,
                                const D3DCAPS9& caps) {
    TextureShape shape{requestedSide(width, pictureWidth), requestedSide(height, pictureHeight), 1};

    shape.width = atMost(shape.width, caps.MaxTextureWidth);
    shape.height = atMost(shape.height, caps.MaxTextureHeight);
    std::uint64_t aspect = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : caps.MaxTextureAspectRatio;
    // With aspect 8, 2048×64 caps the width at 512; the height stays 64, under 512 × 8.
    if (aspect) {
        shape.width = atMost(shape.width, std::uint64_t{shape.height} * aspect);
        shape.height = atMost(shape.height, std::uint64_t{shape.width} * aspect);
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        shape.width = roundUpToPowerOfTwo(shape.width);
        shape.height = roundUpToPowerOfTwo(shape.height);
    }

    bool pow2 = isPowerOfTwo(shape.width) && isPowerOfTwo(shape.height);
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ||
        ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && !pow2))
        return shape;

    UINT full = 1;
    // Counts halvings of the larger side down to 1: 512×128 gives 10 levels.
    for (UINT side = std::max(shape.width, shape.height); side > 1; side >>= 1) ++full;
    // A request above the full chain is cut to it.
    shape.levels = (mipLevels == 0 || mipLevels == D3DX_DEFAULT) ? full : std::min(mipLevels, full);
    return shape;
}

}  // namespace platform::d3dx
