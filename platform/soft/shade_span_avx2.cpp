// Eight pixels per step in 256-bit registers. Colour channels are widened to 16 bits, so a
// bilinear or fog lerp is (a·(256 − f) + b·f + 128) >> 8 with f in 0..256, which fits an unsigned
// 16-bit lane exactly (at most 255·256 + 128) and rounds as the scalar lerpColor does. A group of
// eight pixels whose mip levels differ (possible only under perspective) is handed to the
// scalar pipeline, which gives the same result up to the rounding of the coordinates. Without a
// texture the stage result is one colour for the whole triangle, computed once by the scalar
// stage code.
//
// Only the functions marked AVX2_FUNCTION are compiled for AVX2, so no inline function of a shared
// header gets an AVX2 body here; the processor is checked once at run time.
#include "platform/soft/shade_span_avx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SOFT_HAVE_X86 1
#endif

#include <cstdint>

#include "platform/soft/combine.h"
#include "platform/soft/raster.h"
#include "platform/soft/scalar_math.h"

namespace platform::soft {

bool avx2Eligible(const PixelState& p) {
    // Alpha reaches the picture only through alpha-dependent blend factors.
    if (p.blend && !(p.srcBlend == D3DBLEND_ONE && p.destBlend == D3DBLEND_ONE)) return false;
    if (p.depthTest && p.depthFunc != D3DCMP_LESSEQUAL) return false;
    if (!p.usesTexture) return true;
    if (p.levelCount < 1) return false;
    for (int i = 0; i < p.levelCount; ++i)
        if (!p.levels[i].pow2) return false;
    if (p.addressU != D3DTADDRESS_WRAP || p.addressV != D3DTADDRESS_WRAP) return false;
    if (!p.magLinear || !p.minLinear) return false;
    if (p.mipFilter != D3DTEXF_POINT && p.mipFilter != D3DTEXF_NONE) return false;
    auto sel = [](DWORD arg) { return arg & 0x3F; };  // argument with its modifiers
    const bool modulate =
        p.colorOp == D3DTOP_MODULATE && ((sel(p.colorArg1) == D3DTA_TEXTURE &&
                                          (sel(p.colorArg2) == D3DTA_CURRENT || sel(p.colorArg2) == D3DTA_DIFFUSE)) ||
                                         (sel(p.colorArg2) == D3DTA_TEXTURE &&
                                          (sel(p.colorArg1) == D3DTA_CURRENT || sel(p.colorArg1) == D3DTA_DIFFUSE)));
    const bool select = p.colorOp == D3DTOP_SELECTARG1 && sel(p.colorArg1) == D3DTA_TEXTURE;
    return modulate || select;
}

#if SOFT_HAVE_X86

namespace {

bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

const bool kHasAvx2 = detectAvx2();

// The level a pixel with ρ² (level-0 texels) samples: the same rule as the scalar pipeline
// with both filters linear.
int levelFor(const PixelState& p, float rho2) {
    return p.mipFilter == D3DTEXF_POINT ? nearestMipLevel(rho2, p.levelCount - 1) : 0;
}

#define AVX2_FUNCTION __attribute__((target("avx2,fma")))

// Per-pixel 32-bit values (0..256) spread over the pixel's four 16-bit channels, in the order
// _mm256_unpacklo/hi_epi8 leave the pixels.
AVX2_FUNCTION inline void spread(__m256i v32, __m256i& lo, __m256i& hi) {
    const __m256i pair = _mm256_or_si256(v32, _mm256_slli_epi32(v32, 16));
    lo = _mm256_unpacklo_epi32(pair, pair);
    hi = _mm256_unpackhi_epi32(pair, pair);
}

AVX2_FUNCTION inline __m256i lerp16(__m256i a, __m256i b, __m256i f) {
    const __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, g), _mm256_mullo_epi16(b, f));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// x·d/255 rounded per channel, as mul255.
AVX2_FUNCTION inline __m256i mul255x16(__m256i x, __m256i d) {
    const __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(x, d), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(p, _mm256_set1_epi16(257));
}

// Fog weights 0..256 of eight pixels at eye depth w, spread over their channels.
AVX2_FUNCTION inline void fogWeights(__m256 w, __m256 fogEnd, __m256 fogScale, __m256i& lo, __m256i& hi) {
    __m256 f = _mm256_mul_ps(_mm256_sub_ps(fogEnd, w), fogScale);
    f = _mm256_min_ps(_mm256_max_ps(f, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));  // NaN becomes 0
    const __m256i weight =
        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f)));
    spread(weight, lo, hi);
}

struct SpanLevel {
    const std::uint32_t* texels;
    __m256i widthMask, heightMask, widthShift;
    __m256 scaleU, scaleV;  // size · 256
};

AVX2_FUNCTION inline SpanLevel spanLevel(const PixelState& p, int level) {
    const SampledLevel& l = p.levels[level];
    return SpanLevel{l.texels,
                     _mm256_set1_epi32(l.width - 1),
                     _mm256_set1_epi32(l.height - 1),
                     _mm256_set1_epi32(log2OfPowerOfTwo(l.width)),
                     _mm256_set1_ps(static_cast<float>(l.width) * 256.0f),
                     _mm256_set1_ps(static_cast<float>(l.height) * 256.0f)};
}

// Bilinear samples of eight coordinates, as 16-bit channels (pixels 0,1,4,5 in lo; 2,3,6,7 in hi).
// Their alpha is left as the texels give it (an XRGB level's is not filled): this pipeline never
// lets alpha reach the picture, which it writes opaque.
AVX2_FUNCTION inline void sample8(const SpanLevel& l, __m256 u, __m256 v, __m256i& lo, __m256i& hi) {
    const __m256 limit = _mm256_set1_ps(1.0e9f);
    const __m256 half = _mm256_set1_ps(128.0f);
    // Not fused, to round as the scalar sampler does.
    __m256 fu = _mm256_sub_ps(_mm256_mul_ps(u, l.scaleU), half);
    __m256 fv = _mm256_sub_ps(_mm256_mul_ps(v, l.scaleV), half);
    // Out-of-range and NaN coordinates become -limit (max/min return the second operand on NaN).
    fu = _mm256_max_ps(_mm256_min_ps(fu, limit), _mm256_sub_ps(_mm256_setzero_ps(), limit));
    fv = _mm256_max_ps(_mm256_min_ps(fv, limit), _mm256_sub_ps(_mm256_setzero_ps(), limit));
    const __m256i iu = _mm256_cvttps_epi32(_mm256_floor_ps(fu));
    const __m256i iv = _mm256_cvttps_epi32(_mm256_floor_ps(fv));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i x0 = _mm256_and_si256(_mm256_srai_epi32(iu, 8), l.widthMask);
    const __m256i x1 = _mm256_and_si256(_mm256_add_epi32(x0, one), l.widthMask);
    const __m256i y0 = _mm256_and_si256(_mm256_srai_epi32(iv, 8), l.heightMask);
    const __m256i y1 = _mm256_and_si256(_mm256_add_epi32(y0, one), l.heightMask);
    const __m256i row0 = _mm256_sllv_epi32(y0, l.widthShift);
    const __m256i row1 = _mm256_sllv_epi32(y1, l.widthShift);
    const int* base = reinterpret_cast<const int*>(l.texels);
    const __m256i t00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row0, x0), 4);
    const __m256i t10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row0, x1), 4);
    const __m256i t01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row1, x0), 4);
    const __m256i t11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row1, x1), 4);
    const __m256i byteMask = _mm256_set1_epi32(255);
    __m256i wxLo, wxHi, wyLo, wyHi;
    spread(_mm256_and_si256(iu, byteMask), wxLo, wxHi);
    spread(_mm256_and_si256(iv, byteMask), wyLo, wyHi);
    const __m256i z = _mm256_setzero_si256();
    const __m256i topLo = lerp16(_mm256_unpacklo_epi8(t00, z), _mm256_unpacklo_epi8(t10, z), wxLo);
    const __m256i topHi = lerp16(_mm256_unpackhi_epi8(t00, z), _mm256_unpackhi_epi8(t10, z), wxHi);
    const __m256i botLo = lerp16(_mm256_unpacklo_epi8(t01, z), _mm256_unpacklo_epi8(t11, z), wxLo);
    const __m256i botHi = lerp16(_mm256_unpackhi_epi8(t01, z), _mm256_unpackhi_epi8(t11, z), wxHi);
    lo = lerp16(topLo, botLo, wyLo);
    hi = lerp16(topHi, botHi, wyHi);
}

// flatColor: the stage result of an untextured draw.
AVX2_FUNCTION bool shadeEightAtATime(const Triangle& t, const PixelState& p, RenderTarget& target, int y, int xFirst,
                                     int xLast, std::uint32_t flatColor) {
    const bool textured = p.usesTexture;
    // Plane values at the span's first pixel.
    const float dx = static_cast<float>(xFirst) - t.x0, dy = static_cast<float>(y) - t.y0;
    const float q0 = t.q.at(dx, dy), s0 = t.s.at(dx, dy), v0 = t.t.at(dx, dy), z0 = t.z.at(dx, dy);

    const float width0 = textured ? static_cast<float>(p.levels[0].width) : 0.0f;
    const float height0 = textured ? static_cast<float>(p.levels[0].height) : 0.0f;
    int fixedLevel = textured ? -1 : 0;  // the span's level when u and v are affine
    if (textured && t.affine) {
        fixedLevel = levelFor(p, affineRho2(t, 1.0f / q0, width0, height0));
    }
    SpanLevel level{};
    if (textured) level = spanLevel(p, fixedLevel >= 0 ? fixedLevel : 0);
    const __m256i flat16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(flatColor)));
    int currentLevel = fixedLevel >= 0 ? fixedLevel : 0;

    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width);
    std::uint32_t* color = target.color.data() + row;
    std::uint32_t* depth = p.depthTest || p.depthWrite ? target.depthRow(y, p.depthWrite) : nullptr;

    const __m256 laneIndex = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneInt = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 dq = _mm256_set1_ps(t.q.ax), ds = _mm256_set1_ps(t.s.ax), dt = _mm256_set1_ps(t.t.ax),
                 dz = _mm256_set1_ps(t.z.ax);
    const __m256 depthScale = _mm256_set1_ps(static_cast<float>(kDepthMax));
    const __m256 zero = _mm256_setzero_ps(), oneF = _mm256_set1_ps(1.0f), halfF = _mm256_set1_ps(0.5f);

    // Constant diffuse as 16-bit channels; white (the usual case) needs no multiply.
    const std::uint32_t diffuse = t.color;
    const bool modulateDiffuse = p.colorOp == D3DTOP_MODULATE && (diffuse | 0xFF000000u) != 0xFFFFFFFFu;
    const __m256i diffuse16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(diffuse)));
    const __m256i fog16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(p.fogColor)));
    const __m256 fogEnd = _mm256_set1_ps(p.fogEnd), fogScale = _mm256_set1_ps(p.fogScale);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const bool additive = p.blend;

    // Fog weight, per pixel, or once for the span when w is constant over it.
    const __m256 wSpan = _mm256_set1_ps(1.0f / q0);
    __m256i fogSpanLo = _mm256_setzero_si256(), fogSpanHi = _mm256_setzero_si256();
    if (p.fog && t.affine) fogWeights(wSpan, fogEnd, fogScale, fogSpanLo, fogSpanHi);

    for (int x = xFirst; x <= xLast; x += 8) {
        const int count = xLast - x + 1 < 8 ? xLast - x + 1 : 8;
        __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), laneInt);
        const __m256 n = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(x - xFirst)), laneIndex);
        const __m256 q = _mm256_fmadd_ps(n, dq, _mm256_set1_ps(q0));

        __m256i z24 = _mm256_setzero_si256();
        if (depth) {
            __m256 z = _mm256_fmadd_ps(n, dz, _mm256_set1_ps(z0));
            // toDepth, eight at a time (max gives 0 for NaN as clampf does).
            z = _mm256_min_ps(_mm256_max_ps(z, zero), oneF);
            z24 = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(z, depthScale), halfF));
            if (p.depthTest) {
                const __m256i stored = _mm256_maskload_epi32(reinterpret_cast<const int*>(depth + x), mask);
                mask = _mm256_andnot_si256(_mm256_cmpgt_epi32(z24, stored), mask);
                if (_mm256_testz_si256(mask, mask)) continue;
            }
        }

        const __m256 w = t.affine ? wSpan : _mm256_div_ps(oneF, q);
        const __m256 u = _mm256_mul_ps(_mm256_fmadd_ps(n, ds, _mm256_set1_ps(s0)), w);
        const __m256 v = _mm256_mul_ps(_mm256_fmadd_ps(n, dt, _mm256_set1_ps(v0)), w);

        if (fixedLevel < 0) {
            // Per-pixel level of detail from the derivatives of u = s/q and v = t/q.
            const __m256 sx = _mm256_set1_ps(t.s.ax), sy = _mm256_set1_ps(t.s.ay);
            const __m256 tx = _mm256_set1_ps(t.t.ax), ty = _mm256_set1_ps(t.t.ay);
            const __m256 qx = _mm256_set1_ps(t.q.ax), qy = _mm256_set1_ps(t.q.ay);
            const __m256 ww = _mm256_mul_ps(w, _mm256_set1_ps(width0)), wh = _mm256_mul_ps(w, _mm256_set1_ps(height0));
            const __m256 ux = _mm256_mul_ps(_mm256_fnmadd_ps(u, qx, sx), ww);
            const __m256 vx = _mm256_mul_ps(_mm256_fnmadd_ps(v, qx, tx), wh);
            const __m256 uy = _mm256_mul_ps(_mm256_fnmadd_ps(u, qy, sy), ww);
            const __m256 vy = _mm256_mul_ps(_mm256_fnmadd_ps(v, qy, ty), wh);
            const __m256 rho2 = _mm256_max_ps(_mm256_fmadd_ps(ux, ux, _mm256_mul_ps(vx, vx)),
                                              _mm256_fmadd_ps(uy, uy, _mm256_mul_ps(vy, vy)));
            alignas(32) float r[8];
            _mm256_store_ps(r, rho2);
            const int first = levelFor(p, r[0]);
            bool same = true;
            for (int i = 1; i < count; ++i) same = same && levelFor(p, r[i]) == first;
            if (!same) {
                shadeSpan(t, p, target, y, x, x + count - 1);
                continue;
            }
            if (first != currentLevel) level = spanLevel(p, currentLevel = first);
        }

        __m256i lo = flat16, hi = flat16;
        if (textured) sample8(level, u, v, lo, hi);
        if (textured && modulateDiffuse) {
            lo = mul255x16(lo, diffuse16);
            hi = mul255x16(hi, diffuse16);
        }
        if (p.fog) {
            __m256i wLo = fogSpanLo, wHi = fogSpanHi;
            if (!t.affine) fogWeights(w, fogEnd, fogScale, wLo, wHi);
            lo = lerp16(fog16, lo, wLo);
            hi = lerp16(fog16, hi, wHi);
        }
        __m256i out = _mm256_packus_epi16(lo, hi);
        if (additive) {
            const __m256i dest = _mm256_maskload_epi32(reinterpret_cast<const int*>(color + x), mask);
            out = _mm256_adds_epu8(out, dest);
        }
        out = _mm256_or_si256(out, opaque);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(color + x), mask, out);
        if (p.depthWrite) _mm256_maskstore_epi32(reinterpret_cast<int*>(depth + x), mask, z24);
    }
    return true;
}

#undef AVX2_FUNCTION

}  // namespace

bool avx2Available() { return kHasAvx2; }

bool shadeSpanAvx2(const Triangle& t, const PixelState& p, RenderTarget& target, int y, int xFirst, int xLast) {
    if (!kHasAvx2 || t.varyingColor) return false;
    const std::uint32_t flat = p.usesTexture ? 0u : combineStage(p, 0xFFFFFFFFu, t.color);
    return shadeEightAtATime(t, p, target, y, xFirst, xLast, flat);
}

#else

// Other processors draw everything with the scalar pipeline.
bool avx2Available() { return false; }

bool shadeSpanAvx2(const Triangle&, const PixelState&, RenderTarget&, int, int, int) { return false; }

#endif

}  // namespace platform::soft
