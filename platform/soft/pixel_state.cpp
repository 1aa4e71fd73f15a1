// Captures the pixel state of a draw from the device state (stage 0, sampler 0, fog, blending,
// depth) and the texture bound to stage 0.
#include <algorithm>
#include <cstring>

#include "platform/soft/device_state.h"
#include "platform/soft/pixel_state.h"
#include "platform/soft/shade_span_avx2.h"
#include "platform/soft/texture.h"

namespace platform::soft {

PixelState capturePixelState(const DeviceState& s, SoftTexture* texture, bool hasDepth) {
    PixelState p;
    // Only stage 0 and sampler 0 feed a draw; other stages' settings are not read here.
    const auto& st = s.stage[0];
    p.colorOp = st[D3DTSS_COLOROP];
    p.colorArg1 = st[D3DTSS_COLORARG1];
    p.colorArg2 = st[D3DTSS_COLORARG2];
    p.alphaOp = st[D3DTSS_ALPHAOP];
    p.alphaArg1 = st[D3DTSS_ALPHAARG1];
    p.alphaArg2 = st[D3DTSS_ALPHAARG2];
    p.textureFactor = s.render[D3DRS_TEXTUREFACTOR];
    // The low four bits select the argument source, so a modifier such as D3DTA_COMPLEMENT on
    // D3DTA_TEXTURE still counts as a texture read.
    auto readsTexture = [](DWORD arg) { return (arg & 0x0F) == D3DTA_TEXTURE; };
    const bool colorReads = readsTexture(p.colorArg1) || readsTexture(p.colorArg2);
    const bool alphaReads = p.alphaOp != D3DTOP_DISABLE && (readsTexture(p.alphaArg1) || readsTexture(p.alphaArg2));
    // A disabled colour stage, or a texture without levels, draws as if no texture were bound.
    p.usesTexture = texture && p.colorOp != D3DTOP_DISABLE && (colorReads || alphaReads) && texture->levelCount() > 0;
    if (p.usesTexture) {
        p.texture = texture;
        // At most kMaxLevels (16) levels fit in the captured array.
        p.levelCount = std::min(texture->levelCount(), kMaxLevels);
        for (int i = 0; i < p.levelCount; ++i) {
            const MipLevel& l = texture->level(i);
            const bool direct = sampledDirectly(texture->format());
            // The power-of-two test is x & (x − 1) == 0: 256 & 255 = 0 qualifies, while 320 & 319
            // = 256 does not.
            p.levels[i] = SampledLevel{direct ? l.words.get() : l.argb.data(), l.width, l.height,
                                       (l.width & (l.width - 1)) == 0 && (l.height & (l.height - 1)) == 0,
                                       direct ? sampledAlpha(texture->format()) : 0u};
        }
        const auto& sm = s.sampler[0];
        // Any filter at or above linear, anisotropic included, samples linearly; none and point
        // sample the nearest texel.
        p.magLinear = sm[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        p.minLinear = sm[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        p.mipFilter = sm[D3DSAMP_MIPFILTER];
        p.addressU = sm[D3DSAMP_ADDRESSU];
        p.addressV = sm[D3DSAMP_ADDRESSV];
    }

    // Table fog mode takes precedence; vertex fog mode is used only when the table mode is none,
    // and either must be linear.
    const DWORD fogMode =
        s.render[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? s.render[D3DRS_FOGTABLEMODE] : s.render[D3DRS_FOGVERTEXMODE];
    p.fog = s.render[D3DRS_FOGENABLE] && fogMode == D3DFOG_LINEAR;
    if (p.fog) {
        float start, end;
        std::memcpy(&start, &s.render[D3DRS_FOGSTART], sizeof start);
        std::memcpy(&end, &s.render[D3DRS_FOGEND], sizeof end);
        // For example start 0 and end 100 give fogScale 0.01; at depth 75, (100 − 75) · 0.01 =
        // 0.25, which fogWeight turns into 64 of 256.
        p.fogEnd = end;
        // Start == end is a step at the end distance rather than a division by zero.
        p.fogScale = end != start ? 1.0f / (end - start) : 1.0e30f;
        p.fogColor = s.render[D3DRS_FOGCOLOR];
    }

    p.blend = s.render[D3DRS_ALPHABLENDENABLE] != 0;
    p.srcBlend = s.render[D3DRS_SRCBLEND];
    p.destBlend = s.render[D3DRS_DESTBLEND];
    // ONE/ZERO blending simply replaces the destination, so blending is switched off.
    if (p.blend && p.srcBlend == D3DBLEND_ONE && p.destBlend == D3DBLEND_ZERO) p.blend = false;

    p.depthTest = hasDepth && s.render[D3DRS_ZENABLE] != D3DZB_FALSE;
    // Writes are decided before the ALWAYS check below, so ALWAYS with writes on skips the
    // comparison but still writes depth.
    p.depthWrite = p.depthTest && s.render[D3DRS_ZWRITEENABLE] != 0;
    p.depthFunc = s.render[D3DRS_ZFUNC];
    if (p.depthTest && p.depthFunc == D3DCMP_ALWAYS) p.depthTest = false;
    // Eligibility is checked last so that it sees the finished state.
    p.avx2 = avx2Eligible(p);
    return p;
}

}  // namespace platform::soft
