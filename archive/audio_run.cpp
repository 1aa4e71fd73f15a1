// The predictor over a run of audio symbols; see audio_run.h.
//
// The error sums: at a channel's byte j of the run, d1 is the delta of its byte j-1, d2 the
// difference of the deltas of bytes j-1 and j-2, d3 and d4 the same one and two bytes earlier.
// So a channel's deltas alone give all four, with the state the run started from standing in
// for bytes -1..-4 (lastDelta, d1, then d1 - d2 and d1 - d2 - d3: only their differences
// matter). Every term is below 1280 in size and a sum covers at most 32 bytes, so 16-bit lanes
// hold them exactly (as unsigned totals below 2^16).
//
// The vector paths form the eleven sums in eleven registers of lanes, then total them all at
// once: pairs of registers are interleaved and added, halving the lanes per sum at each step,
// until one register holds sums 0..7 and another 8..10. Only functions marked with a target
// attribute use the wide instructions, and only after the processor was checked.
#include "archive/audio_run.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARCHIVE_AUDIO_X86 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 intrinsics fill unused operands with a deliberately undefined value that it
// then reports as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif

namespace archive::audio {

namespace detail {

int bestOf(const uint32_t* s) {
    // The smallest so far kept in a register: each step waits on a compare, not a load.
    int best = 0;
    uint32_t least = s[0];
    for (int i = 1; i < 11; ++i) {
        const bool smaller = s[i] < least;
        least = smaller ? s[i] : least;
        best = smaller ? i : best;
    }
    return best;
}

int chooseWithSums(const RunScratch& s, int c, int from, int to, AudioPredictor& v, const ErrorKernels& kernels) {
    kernels.addErrors(s, c, from, to, v.errorSums);
    const int best = bestOf(v.errorSums);
    std::memset(v.errorSums, 0, sizeof v.errorSums);
    return best;
}

}  // namespace detail

namespace {

// Where channel c's channelDelta of round j is: see RunScratch.
const int16_t* channelDeltas(const RunScratch& s, int c) {
    return c > 0 ? s.delta[c - 1] + 4 : s.delta[s.channels - 1] + 3;
}

// Whether rounds from `from` on include the run's first byte, whose channelDelta is firstDelta.
bool startsRun(const RunScratch& s, int c, int from) { return from == 0 && c == s.firstChannel; }

void addErrorsPortable(const RunScratch& s, int c, int from, int to, uint32_t* sums) {
    const int16_t* h = s.delta[c];  // h[j + 4]: delta of round j
    const int16_t* cd = channelDeltas(s, c);
    const int16_t* symbol = s.symbol[c];
    for (int j = from; j < to; ++j) {
        const int32_t ev = (symbol[j] >> 8) * 8;
        const int32_t cdj = j == 0 && startsRun(s, c, 0) ? s.firstDelta : cd[j];
        const int32_t d[5] = {h[j + 3], h[j + 3] - h[j + 2], h[j + 2] - h[j + 1], h[j + 1] - h[j], cdj};
        sums[0] += ev < 0 ? -ev : ev;
        for (int k = 0; k < 5; ++k) {
            const int32_t m = ev - d[k], p = ev + d[k];
            sums[2 * k + 1] += m < 0 ? -m : m;
            sums[2 * k + 2] += p < 0 ? -p : p;
        }
    }
}

int bestOf32Portable(const RunScratch& s, int c, int from) {
    uint32_t sums[11] = {};
    addErrorsPortable(s, c, from, from + 32, sums);
    return detail::bestOf(sums);
}

constexpr ErrorKernels kPortable = {addErrorsPortable, bestOf32Portable};

#if ARCHIVE_AUDIO_X86

// Totals of eleven registers `acc` of 16-bit lanes, within each 128-bit lane: words 0..7 of
// `low` get sums 0..7, words 0..2 of `high` sums 8..10 (word 3 zero), each still to be added
// over the 128-bit lanes. Ops names the width's interleaves and add; a macro, since the body
// must be compiled for each target.
#define ARCHIVE_LANE_TOTALS(V, Ops, acc, low, high)                                     \
    do {                                                                                \
        const V zero_ = Ops::zero();                                                    \
        const V x0 = Ops::pair16(acc[0], acc[1]), x1 = Ops::pair16(acc[2], acc[3]);     \
        const V x2 = Ops::pair16(acc[4], acc[5]), x3 = Ops::pair16(acc[6], acc[7]);     \
        const V x4 = Ops::pair16(acc[8], acc[9]), x5 = Ops::pair16(acc[10], zero_);     \
        low = Ops::pair64(Ops::pair32(x0, x1), Ops::pair32(x2, x3));                    \
        high = Ops::pair64(Ops::pair32(x4, x5), zero_);                                 \
    } while (false)

// Eight uint16 totals in t[0..7] (sums 0..7) and t[8..15] (8..10, then zeros) added to sums.
inline void addTotals(const uint16_t* t, uint32_t* sums) {
    for (int k = 0; k < 11; ++k) sums[k] += t[k];
}

struct Sse2Ops {
    static __m128i zero() { return _mm_setzero_si128(); }
    static __m128i pair16(__m128i a, __m128i b) { return _mm_add_epi16(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)); }
    static __m128i pair32(__m128i a, __m128i b) { return _mm_add_epi16(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)); }
    static __m128i pair64(__m128i a, __m128i b) { return _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)); }
};

// Eight rounds per step; lanes past `to` see zero terms.
void totalsSse2(const RunScratch& s, int c, int from, int to, uint16_t* t) {
    const int16_t* h = s.delta[c];
    const int16_t* cd = channelDeltas(s, c);
    const int16_t* symbol = s.symbol[c];
    const bool patch = startsRun(s, c, from);
    const __m128i laneIndex = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i zero = _mm_setzero_si128();
    __m128i acc[11];
    for (__m128i& a : acc) a = zero;
    auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    auto abs16 = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
    for (int j = from; j < to; j += 8) {
        const __m128i keep = _mm_cmplt_epi16(laneIndex, _mm_set1_epi16(static_cast<int16_t>(to - j)));
        const __m128i b1 = _mm_and_si128(load(h + j + 3), keep), b2 = _mm_and_si128(load(h + j + 2), keep);
        const __m128i b3 = _mm_and_si128(load(h + j + 1), keep), b4 = _mm_and_si128(load(h + j), keep);
        const __m128i ev = _mm_and_si128(_mm_srai_epi16(load(symbol + j), 5), keep);
        __m128i cdv = _mm_and_si128(load(cd + j), keep);
        if (patch && j == 0) cdv = _mm_insert_epi16(cdv, s.firstDelta, 0);
        const __m128i d[5] = {b1, _mm_sub_epi16(b1, b2), _mm_sub_epi16(b2, b3), _mm_sub_epi16(b3, b4), cdv};
        acc[0] = _mm_add_epi16(acc[0], abs16(ev));
        for (int k = 0; k < 5; ++k) {
            acc[2 * k + 1] = _mm_add_epi16(acc[2 * k + 1], abs16(_mm_sub_epi16(ev, d[k])));
            acc[2 * k + 2] = _mm_add_epi16(acc[2 * k + 2], abs16(_mm_add_epi16(ev, d[k])));
        }
    }
    __m128i low, high;
    ARCHIVE_LANE_TOTALS(__m128i, Sse2Ops, acc, low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 8), high);
}

void addErrorsSse2(const RunScratch& s, int c, int from, int to, uint32_t* sums) {
    uint16_t t[16];
    totalsSse2(s, c, from, to, t);
    addTotals(t, sums);
}

int bestOf32Sse2(const RunScratch& s, int c, int from) {
    uint16_t t[16];
    totalsSse2(s, c, from, from + 32, t);
    int best = 0;
    for (int k = 1; k < 11; ++k) best = t[k] < t[best] ? k : best;
    return best;
}

constexpr ErrorKernels kSse2 = {addErrorsSse2, bestOf32Sse2};

#define ARCHIVE_AVX2 __attribute__((target("avx2")))
#define ARCHIVE_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

struct Avx2Ops {
    ARCHIVE_AVX2 static __m256i zero() { return _mm256_setzero_si256(); }
    ARCHIVE_AVX2 static __m256i pair16(__m256i a, __m256i b) { return _mm256_add_epi16(_mm256_unpacklo_epi16(a, b), _mm256_unpackhi_epi16(a, b)); }
    ARCHIVE_AVX2 static __m256i pair32(__m256i a, __m256i b) { return _mm256_add_epi16(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b)); }
    ARCHIVE_AVX2 static __m256i pair64(__m256i a, __m256i b) { return _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)); }
};

ARCHIVE_AVX2 inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// Sixteen rounds per step; lanes past `to` see zero terms. Returns sums 0..7 and 8..10.
ARCHIVE_AVX2 inline void totalsAvx2(const RunScratch& s, int c, int from, int to, __m128i& low, __m128i& high) {
    const int16_t* h = s.delta[c];
    const int16_t* cd = channelDeltas(s, c);
    const int16_t* symbol = s.symbol[c];
    const bool patch = startsRun(s, c, from);
    const __m256i laneIndex = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc[11];
    for (__m256i& a : acc) a = zero;
    for (int j = from; j < to; j += 16) {
        const __m256i keep = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(to - j)), laneIndex);
        const __m256i b1 = _mm256_and_si256(load(h + j + 3), keep), b2 = _mm256_and_si256(load(h + j + 2), keep);
        const __m256i b3 = _mm256_and_si256(load(h + j + 1), keep), b4 = _mm256_and_si256(load(h + j), keep);
        const __m256i ev = _mm256_and_si256(_mm256_srai_epi16(load(symbol + j), 5), keep);
        __m256i cdv = _mm256_and_si256(load(cd + j), keep);
        if (patch && j == 0) cdv = _mm256_insert_epi16(cdv, s.firstDelta, 0);
        const __m256i d[5] = {b1, _mm256_sub_epi16(b1, b2), _mm256_sub_epi16(b2, b3), _mm256_sub_epi16(b3, b4), cdv};
        acc[0] = _mm256_add_epi16(acc[0], _mm256_abs_epi16(ev));
        for (int k = 0; k < 5; ++k) {
            acc[2 * k + 1] = _mm256_add_epi16(acc[2 * k + 1], _mm256_abs_epi16(_mm256_sub_epi16(ev, d[k])));
            acc[2 * k + 2] = _mm256_add_epi16(acc[2 * k + 2], _mm256_abs_epi16(_mm256_add_epi16(ev, d[k])));
        }
    }
    __m256i l, hi;
    ARCHIVE_LANE_TOTALS(__m256i, Avx2Ops, acc, l, hi);
    low = _mm_add_epi16(_mm256_castsi256_si128(l), _mm256_extracti128_si256(l, 1));
    high = _mm_add_epi16(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
}

// The first smallest of sums 0..7 in `low` and 8..10 in `high` (lanes 3..7 of high ignored):
// the minimum-position instruction gives the first smallest of eight.
ARCHIVE_AVX2 inline int bestOfTotals(__m128i low, __m128i high) {
    high = _mm_or_si128(high, _mm_setr_epi16(0, 0, 0, -1, -1, -1, -1, -1));
    const uint32_t a = uint32_t(_mm_cvtsi128_si32(_mm_minpos_epu16(low)));
    const uint32_t b = uint32_t(_mm_cvtsi128_si32(_mm_minpos_epu16(high)));
    return (b & 0xFFFF) < (a & 0xFFFF) ? 8 + int(b >> 16) : int(a >> 16);
}

ARCHIVE_AVX2 inline void addTotals(__m128i low, __m128i high, uint32_t* sums) {
    alignas(16) uint16_t t[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(t + 8), high);
    addTotals(t, sums);
}

ARCHIVE_AVX2 void addErrorsAvx2(const RunScratch& s, int c, int from, int to, uint32_t* sums) {
    __m128i low, high;
    totalsAvx2(s, c, from, to, low, high);
    addTotals(low, high, sums);
}

ARCHIVE_AVX2 inline int bestOf32Avx2(const RunScratch& s, int c, int from) {
    __m128i low, high;
    totalsAvx2(s, c, from, from + 32, low, high);
    return bestOfTotals(low, high);
}

constexpr ErrorKernels kAvx2 = {addErrorsAvx2, bestOf32Avx2};

struct Avx512Ops {
    ARCHIVE_AVX512 static __m512i zero() { return _mm512_setzero_si512(); }
    ARCHIVE_AVX512 static __m512i pair16(__m512i a, __m512i b) { return _mm512_add_epi16(_mm512_unpacklo_epi16(a, b), _mm512_unpackhi_epi16(a, b)); }
    ARCHIVE_AVX512 static __m512i pair32(__m512i a, __m512i b) { return _mm512_add_epi16(_mm512_unpacklo_epi32(a, b), _mm512_unpackhi_epi32(a, b)); }
    ARCHIVE_AVX512 static __m512i pair64(__m512i a, __m512i b) { return _mm512_add_epi16(_mm512_unpacklo_epi64(a, b), _mm512_unpackhi_epi64(a, b)); }
};

// All (at most 32) rounds in one register each: masked loads leave the lanes past `to` zero.
ARCHIVE_AVX512 __attribute__((always_inline)) inline void totalsAvx512(const RunScratch& s, int c, int from, int to, __m128i& low, __m128i& high) {
    const __mmask32 m = to - from >= 32 ? ~__mmask32(0) : (__mmask32(1) << (to - from)) - 1;
    const int16_t* h = s.delta[c] + from;
    const __m512i b1 = _mm512_maskz_loadu_epi16(m, h + 3), b2 = _mm512_maskz_loadu_epi16(m, h + 2);
    const __m512i b3 = _mm512_maskz_loadu_epi16(m, h + 1), b4 = _mm512_maskz_loadu_epi16(m, h);
    __m512i cdv = _mm512_maskz_loadu_epi16(m, channelDeltas(s, c) + from);
    if (startsRun(s, c, from)) cdv = _mm512_mask_set1_epi16(cdv, 1, s.firstDelta);
    const __m512i ev = _mm512_srai_epi16(_mm512_maskz_loadu_epi16(m, s.symbol[c] + from), 5);
    const __m512i d1 = b1, d2 = _mm512_sub_epi16(b1, b2), d3 = _mm512_sub_epi16(b2, b3);
    const __m512i d4 = _mm512_sub_epi16(b3, b4);
    auto minus = [ev](__m512i d) ARCHIVE_AVX512 { return _mm512_abs_epi16(_mm512_sub_epi16(ev, d)); };
    auto plus = [ev](__m512i d) ARCHIVE_AVX512 { return _mm512_abs_epi16(_mm512_add_epi16(ev, d)); };
    const __m512i acc[11] = {_mm512_abs_epi16(ev), minus(d1), plus(d1), minus(d2), plus(d2), minus(d3),
                             plus(d3),            minus(d4), plus(d4), minus(cdv), plus(cdv)};
    __m512i l, hi;
    ARCHIVE_LANE_TOTALS(__m512i, Avx512Ops, acc, l, hi);
    // Four 128-bit lanes of each to one: halves of both added side by side, then again.
    const __m512i halves = _mm512_add_epi16(_mm512_shuffle_i64x2(l, hi, _MM_SHUFFLE(1, 0, 1, 0)),
                                            _mm512_shuffle_i64x2(l, hi, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m512i paired = _mm512_shuffle_i64x2(halves, halves, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i total = _mm256_add_epi16(_mm512_castsi512_si256(paired), _mm512_extracti64x4_epi64(paired, 1));
    low = _mm256_castsi256_si128(total);
    high = _mm256_extracti128_si256(total, 1);
}

ARCHIVE_AVX512 void addErrorsAvx512(const RunScratch& s, int c, int from, int to, uint32_t* sums) {
    __m128i low, high;
    totalsAvx512(s, c, from, to, low, high);
    addTotals(low, high, sums);
}

ARCHIVE_AVX512 __attribute__((always_inline)) inline int bestOf32Avx512(const RunScratch& s, int c, int from) {
    __m128i low, high;
    totalsAvx512(s, c, from, from + 32, low, high);
    return bestOfTotals(low, high);
}

constexpr ErrorKernels kAvx512 = {addErrorsAvx512, bestOf32Avx512};

#endif  // ARCHIVE_AUDIO_X86

}  // namespace

bool errorPathAvailable(ErrorPath path) {
    switch (path) {
        case ErrorPath::Portable: return true;
#if ARCHIVE_AUDIO_X86
        case ErrorPath::Sse2: return true;
        case ErrorPath::Avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
        case ErrorPath::Avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#endif
        default: return false;
    }
}

const ErrorKernels& errorKernels(ErrorPath path) {
    switch (path) {
#if ARCHIVE_AUDIO_X86
        case ErrorPath::Sse2: return kSse2;
        case ErrorPath::Avx2: return kAvx2;
        case ErrorPath::Avx512: return kAvx512;
#endif
        default: return kPortable;
    }
}

const ErrorKernels& errorKernels() {
    static const ErrorKernels& widest = [&]() -> const ErrorKernels& {
        for (ErrorPath path : {ErrorPath::Avx512, ErrorPath::Avx2, ErrorPath::Sse2})
            if (errorPathAvailable(path)) return errorKernels(path);
        return kPortable;
    }();
    return widest;
}

namespace {

struct SymbolArray {
    const uint8_t* symbols;
    void refill() {}
    bool decode(int, uint32_t& q) {
        q = uint32_t(*symbols++) << 24;
        return true;
    }
};

}  // namespace

void decodeRun(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
               const uint8_t* symbols, int count, unsigned char* out, RunScratch& scratch,
               const ErrorKernels& kernels) {
    SymbolArray src{symbols};
    decodeRunWith(predictors, channelCount, currentChannel, channelDelta, count, out, scratch, src, kernels);
}

void decodeRun(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
               const uint8_t* symbols, int count, unsigned char* out, RunScratch& scratch) {
    decodeRun(predictors, channelCount, currentChannel, channelDelta, symbols, count, out, scratch, errorKernels());
}

}  // namespace archive::audio
