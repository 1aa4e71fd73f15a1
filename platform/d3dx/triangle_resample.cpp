// Tap tables, then per target row a vertical pass into a 16-bit row and a horizontal pass out;
// SSE2 (every x86-64) takes taps in pairs through the 16-bit multiply-add, with the same sums.
#include "platform/d3dx/triangle_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::d3dx {
namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kFractionBits = 7;  // kept between the passes
constexpr int kVerticalShift = kWeightBits - kFractionBits;
constexpr int kHorizontalShift = kWeightBits + kFractionBits;
// Samples and weights fit signed 16 bits (the SIMD multiply-add is signed), and their weighted
// sums fit signed 32 bits.
static_assert(kWeightOne <= 32767 && (255 << kFractionBits) <= 32767);
static_assert(8 + kWeightBits < 31 && 8 + kFractionBits + kWeightBits < 31);

// For each target index: the first source index and `width` weights from there (zeros pad
// the shorter ones, shifted so that no read leaves the source).
struct Taps {
    int width = 0;
    std::vector<int> first;
    std::vector<std::int32_t> weights;  // target × width
};

Taps makeTaps(int source, int target) {
    double scale = static_cast<double>(target) / source;
    double support = scale >= 1 ? 1.0 : 1.0 / scale;  // kernel radius in source texels
    double step = scale >= 1 ? 1.0 : scale;           // source distance to kernel argument
    std::vector<int> firsts(static_cast<size_t>(target));
    std::vector<std::vector<std::int32_t>> lists(static_cast<size_t>(target));
    std::vector<double> raw;
    int width = 1;
    for (int i = 0; i < target; ++i) {
        double centre = (i + 0.5) / scale;
        int lo = static_cast<int>(std::floor(centre - support - 0.5));
        int hi = static_cast<int>(std::ceil(centre + support - 0.5));
        int first = std::max(lo, 0), last = std::min(hi, source - 1);
        raw.assign(static_cast<size_t>(last - first + 1), 0.0);
        double total = 0;
        for (int j = lo; j <= hi; ++j) {
            double w = std::max(0.0, 1.0 - std::fabs((j + 0.5 - centre) * step));
            raw[static_cast<size_t>(std::clamp(j, first, last) - first)] += w;
            total += w;
        }
        // Taps of weight 0 at the kernel's ends cost time and add nothing.
        size_t begin = 0, end = raw.size();
        while (begin + 1 < end && raw[begin] == 0) ++begin;
        while (end - 1 > begin && raw[end - 1] == 0) --end;
        // Quantise so the weights sum to exactly one; the rounding error goes to the largest.
        std::vector<std::int32_t>& list = lists[static_cast<size_t>(i)];
        int sum = 0;
        size_t largest = begin;
        for (size_t k = begin; k < end; ++k) {
            auto w = static_cast<std::int32_t>(std::lround(raw[k] / total * kWeightOne));
            list.push_back(w);
            sum += w;
            if (raw[k] > raw[largest]) largest = k;
        }
        list[largest - begin] += kWeightOne - sum;
        firsts[static_cast<size_t>(i)] = first + static_cast<int>(begin);
        width = std::max(width, static_cast<int>(list.size()));
    }

    // An even width lets the SIMD passes take taps two at a time; the extra weight is 0.
    if (width % 2 && width < source) ++width;
    Taps taps;
    taps.width = width;
    taps.first.resize(static_cast<size_t>(target));
    taps.weights.assign(static_cast<size_t>(target) * width, 0);
    for (int i = 0; i < target; ++i) {
        int first = std::min(firsts[static_cast<size_t>(i)], source - width);
        taps.first[static_cast<size_t>(i)] = first;
        const std::vector<std::int32_t>& list = lists[static_cast<size_t>(i)];
        std::copy(
            list.begin(), list.end(),
            taps.weights.begin() + static_cast<std::ptrdiff_t>(i) * width + (firsts[static_cast<size_t>(i)] - first));
    }
    return taps;
}

// Vertical pass: the source rows under one target row, weighted, to 9.7 fixed point.
void vertical(const std::uint8_t* source, size_t sourcePitch, const Taps& rows, int y, size_t samples,
              std::uint16_t* __restrict out) {
    const std::int32_t* w = &rows.weights[static_cast<size_t>(y) * rows.width];
    const std::uint8_t* first = source + static_cast<size_t>(rows.first[static_cast<size_t>(y)]) * sourcePitch;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen samples at a time, two rows at a time through the 16-bit multiply-add.
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kVerticalShift - 1));
    for (; i + 16 <= samples; i += 16) {
        __m128i acc[4] = {round, round, round, round};
        for (int k = 0; k < rows.width; k += 2) {
            bool pair = k + 1 < rows.width;
            const std::uint8_t* a = first + static_cast<size_t>(k) * sourcePitch;
            const std::uint8_t* b = pair ? a + sourcePitch : a;
            __m128i weights = _mm_set1_epi32((pair ? w[k + 1] << 16 : 0) | w[k]);
            __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            __m128i alo = _mm_unpacklo_epi8(ra, zero), ahi = _mm_unpackhi_epi8(ra, zero);
            __m128i blo = _mm_unpacklo_epi8(rb, zero), bhi = _mm_unpackhi_epi8(rb, zero);
            acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), weights));
            acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), weights));
            acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), weights));
            acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), weights));
        }
        for (__m128i& a : acc) a = _mm_srai_epi32(a, kVerticalShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(acc[0], acc[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_packs_epi32(acc[2], acc[3]));
    }
#endif
    for (; i < samples; ++i) {
        std::int32_t sum = 1 << (kVerticalShift - 1);
        for (int k = 0; k < rows.width; ++k) sum += first[static_cast<size_t>(k) * sourcePitch + i] * w[k];
        out[i] = static_cast<std::uint16_t>(sum >> kVerticalShift);
    }
}

// Horizontal pass: one row of 9.7 samples to the target's 8-bit texels.
template <int Channels>
void horizontalScalar(const std::uint16_t* row, const Taps& columns, int targetWidth, std::uint8_t* out) {
    const std::int32_t* w = columns.weights.data();
    for (int x = 0; x < targetWidth; ++x, w += columns.width, out += Channels) {
        const std::uint16_t* in = row + static_cast<size_t>(columns.first[static_cast<size_t>(x)]) * Channels;
        std::int32_t acc[Channels];
        for (int c = 0; c < Channels; ++c) acc[c] = 1 << (kHorizontalShift - 1);
        for (int k = 0; k < columns.width; ++k, in += Channels)
            for (int c = 0; c < Channels; ++c) acc[c] += in[c] * w[k];
        for (int c = 0; c < Channels; ++c) out[c] = static_cast<std::uint8_t>(acc[c] >> kHorizontalShift);
    }
}

#if defined(__SSE2__)
// Four channels, taps two at a time (an even tap width): the eight samples of texels k and k + 1
// interleaved by channel meet their two weights in one multiply-add. The same sums as the
// scalar pass, so the same texels.
void horizontalSimd4(const std::uint16_t* row, const Taps& columns, int targetWidth, std::uint8_t* out) {
    const __m128i round = _mm_set1_epi32(1 << (kHorizontalShift - 1));
    const std::int32_t* w = columns.weights.data();
    for (int x = 0; x < targetWidth; ++x, w += columns.width, out += 4) {
        const std::uint16_t* in = row + static_cast<size_t>(columns.first[static_cast<size_t>(x)]) * 4;
        __m128i acc = round;
        for (int k = 0; k < columns.width; k += 2, in += 8) {
            __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            __m128i pairs = _mm_unpacklo_epi16(texels, _mm_srli_si128(texels, 8));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, _mm_set1_epi32(w[k + 1] << 16 | w[k])));
        }
        acc = _mm_srai_epi32(acc, kHorizontalShift);
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc, acc), acc);
        int packed = _mm_cvtsi128_si32(bytes);
        std::memcpy(out, &packed, 4);
    }
}
#endif

}  // namespace

bool resampleTriangle8(const std::uint8_t* source, int sourceWidth, int sourceHeight, size_t sourcePitch,
                       std::uint8_t* target, int targetWidth, int targetHeight, size_t targetPitch, int channels) {
    if (channels < 1 || channels > 4) return false;
    try {
        Taps columns = makeTaps(sourceWidth, targetWidth);
        Taps rows = makeTaps(sourceHeight, targetHeight);
        size_t samples = static_cast<size_t>(sourceWidth) * channels;
        std::vector<std::uint16_t> row(samples);
        for (int y = 0; y < targetHeight; ++y) {
            vertical(source, sourcePitch, rows, y, samples, row.data());
            std::uint8_t* out = target + static_cast<size_t>(y) * targetPitch;
            switch (channels) {
                case 1: horizontalScalar<1>(row.data(), columns, targetWidth, out); break;
                case 2: horizontalScalar<2>(row.data(), columns, targetWidth, out); break;
                case 3: horizontalScalar<3>(row.data(), columns, targetWidth, out); break;
                default:
#if defined(__SSE2__)
                    if (columns.width % 2 == 0) {
                        horizontalSimd4(row.data(), columns, targetWidth, out);
                        break;
                    }
#endif
                    horizontalScalar<4>(row.data(), columns, targetWidth, out);
                    break;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace platform::d3dx
