// What the pixel stage of one draw needs, captured when the draw is queued: the texture and how
// it is sampled, the stage-0 operations, fog, blending and the depth test.
#pragma once

#include <cstdint>

#include "platform/d3d9.h"

namespace platform::soft {

class SoftTexture;
struct DeviceState;

struct SampledLevel {
    const std::uint32_t* texels;  // A8R8G8B8, width × height, but for alphaFill
    int width, height;
    bool pow2;             // wrap by masking
    std::uint32_t alphaFill;  // OR'd into every sample: 0xFF000000 for texels whose alpha is unused
};

constexpr int kMaxLevels = 16;

struct PixelState {
    // Texture of stage 0, or none (then D3DTA_TEXTURE reads opaque white).
    const SoftTexture* texture = nullptr;
    SampledLevel levels[kMaxLevels];
    int levelCount = 0;
    bool magLinear = false, minLinear = false;
    DWORD mipFilter = D3DTEXF_NONE;
    DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;

    // Stage 0. colorOp DISABLE means the stage passes diffuse through.
    DWORD colorOp = D3DTOP_MODULATE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
    std::uint32_t textureFactor = 0xFFFFFFFFu;
    bool usesTexture = false;  // some argument reads D3DTA_TEXTURE and a texture is bound

    // Linear table fog from eye depth: f = (end - w) / (end - start), clamped to 0..1.
    bool fog = false;
    float fogEnd = 1.0f, fogScale = 1.0f;  // fogScale = 1 / (end - start)
    std::uint32_t fogColor = 0;

    bool blend = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;

    bool depthTest = false;  // off also when there is no depth buffer
    bool depthWrite = false;
    DWORD depthFunc = D3DCMP_LESSEQUAL;

    bool avx2 = false;  // the AVX2 pipeline handles this state (shade_span_avx2.h)
};

// The state a draw made now would use. hasDepth: the device has a depth buffer.
PixelState capturePixelState(const DeviceState& state, SoftTexture* texture, bool hasDepth);

}  // namespace platform::soft
