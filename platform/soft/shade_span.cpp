// The pixel pipeline for one span, in Direct3D's order: depth test, texture (perspective-correct
// coordinates, level of detail from the screen-space derivatives), stage 0, fog, blending,
// writes. Attributes are stepped per pixel from their planes.
//
// Level of detail: λ = log2 ρ with ρ the larger of |∂(u,v)/∂x| and |∂(u,v)/∂y| in level-0
// texels, computed per pixel from the exact derivatives of u = s/q, v = t/q. λ <= 0 magnifies
// (mag filter, level 0); otherwise the min filter samples level 0 (no mip filter), the nearest
// level round(λ) (point), or blends the two levels around λ (linear).
#include <algorithm>
#include <cmath>

#include "platform/soft/blend.h"
#include "platform/soft/combine.h"
#include "platform/soft/fog.h"
#include "platform/soft/raster.h"
#include "platform/soft/sampler.h"
#include "platform/soft/scalar_math.h"
#include "platform/soft/texture.h"

namespace platform::soft {

namespace {

bool depthPasses(DWORD func, std::uint32_t incoming, std::uint32_t stored) {
    switch (func) {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return incoming < stored;
        case D3DCMP_EQUAL: return incoming == stored;
        case D3DCMP_LESSEQUAL: return incoming <= stored;
        case D3DCMP_GREATER: return incoming > stored;
        case D3DCMP_NOTEQUAL: return incoming != stored;
        case D3DCMP_GREATEREQUAL: return incoming >= stored;
        default: return true;
    }
}

std::uint32_t sampleLevel(const PixelState& p, int level, bool linear, float u, float v) {
    const SampledLevel& l = p.levels[level];
    return linear ? sampleBilinear(l, u, v, p.addressU, p.addressV) : samplePoint(l, u, v, p.addressU, p.addressV);
}

// rho2: ρ² in level-0 texels.
std::uint32_t sampleTexture(const PixelState& p, float u, float v, float rho2) {
    if (!(rho2 > 1.0f)) return sampleLevel(p, 0, p.magLinear, u, v);
    const int last = p.levelCount - 1;
    switch (p.mipFilter) {
        case D3DTEXF_POINT: return sampleLevel(p, nearestMipLevel(rho2, last), p.minLinear, u, v);
        case D3DTEXF_LINEAR: {
            const float lambda = 0.5f * std::log2(rho2);
            const int level = std::min(static_cast<int>(lambda), last);
            if (level == last) return sampleLevel(p, last, p.minLinear, u, v);
            const auto f =
                static_cast<std::uint32_t>(clampf((lambda - static_cast<float>(level)) * 256.0f, 0.0f, 256.0f));
            return lerpColor(sampleLevel(p, level, p.minLinear, u, v), sampleLevel(p, level + 1, p.minLinear, u, v), f);
        }
        default: return sampleLevel(p, 0, p.minLinear, u, v);
    }
}

std::uint32_t channelByte(float premultiplied, float w) {
    const float c = premultiplied * w + 0.5f;
    return static_cast<std::uint32_t>(clampf(c, 0.0f, 255.0f));
}

}  // namespace

void shadeSpan(const Triangle& t, const PixelState& p, RenderTarget& target, int y, int xFirst, int xLast) {
    const float dx = static_cast<float>(xFirst) - t.x0, dy = static_cast<float>(y) - t.y0;
    float q = t.q.at(dx, dy), s = t.s.at(dx, dy), tc = t.t.at(dx, dy), z = t.z.at(dx, dy);
    float r = 0, g = 0, b = 0, a = 0;
    if (t.varyingColor) r = t.r.at(dx, dy), g = t.g.at(dx, dy), b = t.b.at(dx, dy), a = t.a.at(dx, dy);

    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
    std::uint32_t* color = target.color.data() + row;
    std::uint32_t* depth = p.depthTest || p.depthWrite ? target.depthRow(y, p.depthWrite) : nullptr;

    const bool textured = p.usesTexture;
    const float width0 = textured ? static_cast<float>(p.levels[0].width) : 0.0f;
    const float height0 = textured ? static_cast<float>(p.levels[0].height) : 0.0f;
    const float rho2Affine = textured && t.affine ? affineRho2(t, 1.0f / q, width0, height0) : 0.0f;

    for (int x = xFirst; x <= xLast; ++x, q += t.q.ax, s += t.s.ax, tc += t.t.ax, z += t.z.ax) {
        if (t.varyingColor) {
            if (x != xFirst) r += t.r.ax, g += t.g.ax, b += t.b.ax, a += t.a.ax;
        }
        std::uint32_t zNew = 0;
        if (depth) {
            zNew = toDepth(z);
            if (p.depthTest && !depthPasses(p.depthFunc, zNew, depth[x])) continue;
        }
        const float w = 1.0f / q;
        std::uint32_t diffuse = t.color;
        if (t.varyingColor)
            diffuse = channelByte(a, w) << 24 | channelByte(r, w) << 16 | channelByte(g, w) << 8 | channelByte(b, w);
        std::uint32_t texel = 0xFFFFFFFFu;
        if (textured) {
            const float u = s * w, v = tc * w;
            float rho2 = rho2Affine;
            if (!t.affine) {
                const float ux = (t.s.ax - u * t.q.ax) * w * width0, vx = (t.t.ax - v * t.q.ax) * w * height0;
                const float uy = (t.s.ay - u * t.q.ay) * w * width0, vy = (t.t.ay - v * t.q.ay) * w * height0;
                rho2 = rho2Of(ux, vx, uy, vy);
            }
            texel = sampleTexture(p, u, v, rho2);
        }
        std::uint32_t out = combineStage(p, texel, diffuse);
        if (p.fog) out = applyFog(out, p.fogColor, fogWeight(w, p.fogEnd, p.fogScale));
        out = p.blend ? blendPixel(out, color[x], p.srcBlend, p.destBlend) : (out | 0xFF000000u);
        color[x] = out;
        if (p.depthWrite) depth[x] = zNew;
    }
}

}  // namespace platform::soft
