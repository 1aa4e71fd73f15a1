// Alpha blending: source·srcFactor + destination·destFactor per channel, saturated at 255.
// The back buffer has no alpha, so destination alpha reads as 255.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/soft/color_math.h"
#include "platform/d3d9.h"

namespace platform::soft {

// The factor for one channel (0..255) of a blend term.
inline std::uint32_t blendFactor(DWORD factor, std::uint32_t src, std::uint32_t dst, int shift) {
    // The shift (0, 8 or 16) picks the colour channel that the colour factors read. The alpha
    // factors always read bits 24..31 of the source.
    switch (factor) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 255;
        case D3DBLEND_SRCCOLOR: return channelOf(src, shift);
        case D3DBLEND_INVSRCCOLOR: return 255 - channelOf(src, shift);
        case D3DBLEND_SRCALPHA: return channelOf(src, 24);
        case D3DBLEND_INVSRCALPHA: return 255 - channelOf(src, 24);
        // With destination alpha fixed at 255, DESTALPHA works as ONE and INVDESTALPHA works as
        // ZERO.
        case D3DBLEND_DESTALPHA: return 255;
        case D3DBLEND_INVDESTALPHA: return 0;
        case D3DBLEND_DESTCOLOR: return channelOf(dst, shift);
        case D3DBLEND_INVDESTCOLOR: return 255 - channelOf(dst, shift);
        // An unrecognised factor gives 0, which drops that term from the sum.
        default: return 0;
    }
}

inline std::uint32_t blendPixel(std::uint32_t src, std::uint32_t dst, DWORD srcBlend, DWORD destBlend) {
    // Additive blending takes a shortcut: addSaturate sums all channels at once. For example, a
    // red of 0xC0 plus 0x80 gives 0x140, which saturates to 0xFF.
    if (srcBlend == D3DBLEND_ONE && destBlend == D3DBLEND_ONE) return addSaturate(src, dst) | 0xFF000000u;
    std::uint32_t out = 0xFF000000u;
    // Only blue, green and red are computed here; the output alpha stays at 255.
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t s = channelOf(src, shift), d = channelOf(dst, shift);
        // Each term is at most 255, so the sum is at most 510 before clamping. For example, s=200
        // with SRCALPHA 128 gives 100, and d=100 with INVSRCALPHA 127 gives 50, for a total of
        // 150.
        const std::uint32_t v =
            mul255(s, blendFactor(srcBlend, src, dst, shift)) + mul255(d, blendFactor(destBlend, src, dst, shift));
        out |= std::min<std::uint32_t>(v, 255) << shift;
    }
    return out;
}

}  // namespace platform::soft
