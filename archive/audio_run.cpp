// The predictor over a run of audio symbols; see audio_run.h.
//
// The error sums: at a channel's byte j of the run, d1 is the delta of its byte j-1, d2 the
// difference of the deltas of bytes j-1 and j-2, d3 and d4 the same one and two bytes earlier.
// So a channel's deltas alone give all four, with the state the run started from standing in
// for bytes -1..-4 (lastDelta, d1, then d1 - d2 and d1 - d2 - d3: only their differences
// matter). Every term is below 1280 in size and a sum covers at most 32 bytes, so 16-bit lanes
// hold them exactly.
#include "archive/audio_run.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace archive::audio::detail {

// Adds the candidate errors of channel c's bytes [from, to) of the run to sums[0..10].
void addErrors(const RunScratch& s, int c, int from, int to, uint32_t* sums) {
    const int16_t* h = s.delta[c];  // h[j + 4]: delta of byte j
    const int16_t* cd = s.channelDelta[c];
    const int16_t* e = s.error[c];
#if defined(__SSE2__)
    // Eight bytes per step; lanes past `to` see zero terms. Each lane adds at most four bytes'
    // terms (32 bytes over eight lanes), so lanes stay below 2^15 and pairs add as signed.
    alignas(16) static constexpr int16_t kLaneIndex[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const __m128i laneIndex = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneIndex));
    const __m128i zero = _mm_setzero_si128();
    __m128i acc[11];
    for (__m128i& a : acc) a = zero;
    auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto abs16 = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
    for (int j = from; j < to; j += 8) {
        const __m128i keep = to - j >= 8 ? _mm_set1_epi16(-1)
                                         : _mm_cmplt_epi16(laneIndex, _mm_set1_epi16(static_cast<int16_t>(to - j)));
        const __m128i b1 = _mm_and_si128(load(h + j + 3), keep), b2 = _mm_and_si128(load(h + j + 2), keep);
        const __m128i b3 = _mm_and_si128(load(h + j + 1), keep), b4 = _mm_and_si128(load(h + j), keep);
        const __m128i ev = _mm_and_si128(load(e + j), keep), cdv = _mm_and_si128(load(cd + j), keep);
        const __m128i d[5] = {b1, _mm_sub_epi16(b1, b2), _mm_sub_epi16(b2, b3), _mm_sub_epi16(b3, b4), cdv};
        acc[0] = _mm_add_epi16(acc[0], abs16(ev));
        for (int k = 0; k < 5; ++k) {
            acc[2 * k + 1] = _mm_add_epi16(acc[2 * k + 1], abs16(_mm_sub_epi16(ev, d[k])));
            acc[2 * k + 2] = _mm_add_epi16(acc[2 * k + 2], abs16(_mm_add_epi16(ev, d[k])));
        }
    }
    // Lane totals: pairs to 32 bits, then four sums at a time across their lanes.
    const __m128i ones = _mm_set1_epi16(1);
    for (int k = 0; k < 11; k += 4) {
        __m128i v[4];
        for (int i = 0; i < 4; ++i) v[i] = k + i < 11 ? _mm_madd_epi16(acc[k + i], ones) : zero;
        const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(v[0], v[1]), _mm_unpackhi_epi32(v[0], v[1]));
        const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(v[2], v[3]), _mm_unpackhi_epi32(v[2], v[3]));
        const __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
        uint32_t t[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t), total);
        for (int i = 0; i < 4 && k + i < 11; ++i) sums[k + i] += t[i];
    }
#else
    for (int j = from; j < to; ++j) {
        const int32_t ev = e[j];
        const int32_t d[5] = {h[j + 3], h[j + 3] - h[j + 2], h[j + 2] - h[j + 1], h[j + 1] - h[j], cd[j]};
        sums[0] += ev < 0 ? -ev : ev;
        for (int k = 0; k < 5; ++k) {
            const int32_t m = ev - d[k], p = ev + d[k];
            sums[2 * k + 1] += m < 0 ? -m : m;
            sums[2 * k + 2] += p < 0 ? -p : p;
        }
    }
#endif
}

// decodeAudioByte's retune, on sums that are complete.
void retune(AudioPredictor& v) {
    uint32_t* s = v.errorSums;
    // The smallest so far kept in a register: each step waits on a compare, not a load.
    int best = 0;
    uint32_t least = s[0];
    for (int i = 1; i < 11; ++i) {
        const bool smaller = s[i] < least;
        least = smaller ? s[i] : least;
        best = smaller ? i : best;
    }
    std::memset(s, 0, sizeof v.errorSums);
    if (best == 0) return;
    int32_t* weight[5] = {&v.k1, &v.k2, &v.k3, &v.k4, &v.k5};
    int32_t& k = *weight[(best - 1) / 2];
    if (best & 1) {
        if (k >= -16) --k;
    } else if (k < 16) {
        ++k;
    }
}

}  // namespace archive::audio::detail

namespace archive::audio {

void decodeRun(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
               const uint8_t* symbols, int count, unsigned char* out, RunScratch& scratch) {
    int i = 0;
    decodeRunWith(predictors, channelCount, currentChannel, channelDelta, count, out, scratch,
                  [&](int) { return uint32_t(symbols[i++]); });
}

}  // namespace archive::audio
