// Texture stage 0: the colour and alpha operations on their two arguments.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/soft/color_math.h"
#include "platform/soft/pixel_state.h"

namespace platform::soft {

constexpr DWORD kArgSelectMask = 0x0F;
constexpr DWORD kArgComplement = 0x10;      // D3DTA_COMPLEMENT
constexpr DWORD kArgAlphaReplicate = 0x20;  // D3DTA_ALPHAREPLICATE

inline std::uint32_t stageArgument(DWORD argument, std::uint32_t texel, std::uint32_t diffuse, std::uint32_t factor) {
    std::uint32_t v;
    switch (argument & kArgSelectMask) {
        case D3DTA_TEXTURE: v = texel; break;
        case D3DTA_TFACTOR: v = factor; break;
        default: v = diffuse; break;  // D3DTA_DIFFUSE, and D3DTA_CURRENT on stage 0
    }
    if (argument & kArgComplement) v = ~v;
    if (argument & kArgAlphaReplicate) v = (v >> 24) * 0x01010101u;
    return v;
}

// One operation on packed values; only the channels the caller keeps matter.
inline std::uint32_t stageOperation(DWORD op, std::uint32_t a1, std::uint32_t a2) {
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return modulate(a1, a2);
        case D3DTOP_MODULATE2X: {
            const std::uint32_t m = modulate(a1, a2);
            return addSaturate(m, m);
        }
        case D3DTOP_MODULATE4X: {
            std::uint32_t m = modulate(a1, a2);
            m = addSaturate(m, m);
            return addSaturate(m, m);
        }
        case D3DTOP_ADD: return addSaturate(a1, a2);
        default: return a2;
    }
}

// The stage's result: colour from the colour operation, alpha from the alpha operation.
// A disabled colour operation passes diffuse through, alpha included.
inline std::uint32_t combineStage(const PixelState& p, std::uint32_t texel, std::uint32_t diffuse) {
    if (p.colorOp == D3DTOP_DISABLE) return diffuse;
    const std::uint32_t color = stageOperation(p.colorOp, stageArgument(p.colorArg1, texel, diffuse, p.textureFactor),
                                               stageArgument(p.colorArg2, texel, diffuse, p.textureFactor));
    const std::uint32_t alpha =
        p.alphaOp == D3DTOP_DISABLE
            ? diffuse
            : stageOperation(p.alphaOp, stageArgument(p.alphaArg1, texel, diffuse, p.textureFactor),
                             stageArgument(p.alphaArg2, texel, diffuse, p.textureFactor));
    return (color & 0x00FFFFFFu) | (alpha & 0xFF000000u);
}

}  // namespace platform::soft
