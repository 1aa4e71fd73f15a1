// Audio blocks by runs: the predictor goes over a run of symbols as they are decoded. The
// per-byte chain (prediction, byte, delta) stays serial and exactly decodeAudioByte's; the
// eleven candidate error sums, which only the retune every 32 bytes of a channel reads, are
// formed afterwards from what the chain recorded, 32 bytes of a channel at once, with the
// widest vectors the processor has (chosen at run time).
#pragma once

#include "archive/audio_predictor.h"
#include "archive/format_tables.h"

#include <cstdint>
#include <utility>

namespace archive::audio {

// The most symbols one decodeRun call takes.
constexpr int kMaxRun = 1024;
// Row length: four history entries, a byte per round of the run, and room for the vector
// loads of the error sums to read a whole 32-byte period past a channel's last byte.
constexpr int kRowLength = kMaxRun + 4 + 32 + 12;

// What the chain records per channel for the error sums, by the channel's round of the run
// (round r holds the r-th byte of the run's first channel; a run that starts at channel s > 0
// has no round-0 byte for channels below s). delta[c][r + 4] is the delta of round r, after
// four entries standing for the history the channel started the run with; symbol the symbol
// times 256 (so, read as signed, the error term times 32). The channelDelta a byte was
// predicted with is the delta of the byte before it: channel c-1's of the same round, or for
// channel 0 channel C-1's of the round before, except for the run's first byte (firstDelta).
struct RunScratch {
    int16_t delta[archive::format::kMaxChannels][kRowLength];
    int16_t symbol[archive::format::kMaxChannels][kRowLength];
    // Each channel's last byte (low 8 bits) while a run goes on: kept in memory, where the
    // byte stores leave it anyway, so it takes no register.
    uint32_t last[archive::format::kMaxChannels];
    int channels;      // C of the run
    int firstChannel;  // the channel the run started with
    int16_t firstDelta;
};

// The error sums by some instruction set. Portable is plain C++; the others are vectors of
// 16-bit lanes (every term is below 1280 and a period has 32 bytes, so a lane total stays
// below 2^16).
enum class ErrorPath { Portable, Sse2, Avx2, Avx512 };

struct ErrorKernels {
    // Adds channel c's candidate errors over its rounds [from, to) (at most 32) to sums[0..10].
    void (*addErrors)(const RunScratch& s, int c, int from, int to, uint32_t* sums);
    // The retune's choice over sums of exactly rounds [from, from + 32) and nothing else: the
    // index of the first smallest.
    int (*bestOf32)(const RunScratch& s, int c, int from);
};

bool errorPathAvailable(ErrorPath path);
const ErrorKernels& errorKernels(ErrorPath path);  // the path must be available
const ErrorKernels& errorKernels();                // the widest available, found once

namespace detail {
int bestOf(const uint32_t* sums);              // index of the first smallest of sums[0..10]
// The retune's step for that choice, without branches, which the data would mispredict, and
// without an array indexed by the choice, whose narrow store a wide load would have to wait
// for: every weight is formed, all but the chosen one unchanged. An odd choice moves down (not
// below -17), an even one up (not above 16); choice 0 moves none.
inline void moveWeight(AudioPredictor& v, int best) {
    const int32_t down = best & 1, chosen = (best + 1) >> 1;  // weight 1..5, 0 for none
    auto move = [&](int32_t& k, int32_t which) {
        const int32_t step = (int32_t(k < 16) & (down - 1)) - (int32_t(k >= -16) & -down);
        k += step & -int32_t(chosen == which);
    };
    move(v.k1, 1);
    move(v.k2, 2);
    move(v.k3, 3);
    move(v.k4, 4);
    move(v.k5, 5);
}
// The weights decodeRunFixed predicts with (see there), from v's.
inline void weigh(const AudioPredictor& v, uint32_t* w) {
    w[0] = (uint32_t(v.k1) + uint32_t(v.k2)) << 21;
    w[1] = (uint32_t(v.k3) - uint32_t(v.k2)) << 21;
    w[2] = (uint32_t(v.k4) - uint32_t(v.k3)) << 21;
    w[3] = (0u - uint32_t(v.k4)) << 21;
    w[4] = uint32_t(v.k5) << 21;
}
// The retune's choice after channel c's round to - 1, over its rounds [from, to) and
// v.errorSums, which it clears.
int chooseWithSums(const RunScratch& s, int c, int from, int to, AudioPredictor& v, const ErrorKernels& kernels);
}  // namespace detail

// decodeRunWith for a fixed number of channels. Source: refill() tops up its bits, enough for
// three decode() calls; decode(c, q) takes channel c's next symbol and sets q to the symbol
// shifted left by 24 (the low 24 bits below 16), or returns false (the symbol ended the run).
//
// Rounds start at channel 0 (a run starting elsewhere begins with a partial round), so every
// channel's state and code table sit at fixed places and one round index serves them all.
// The prediction is predict()'s sum with d1..d4 spelled as differences of the recorded deltas
// h0..h3 (bytes j-4..j-1): k1·d1 + k2·d2 + k3·d3 + k4·d4 = (k1+k2)·h3 + (k3-k2)·h2 +
// (k4-k3)·h1 - k4·h0, equal modulo 2^32. lastChar cancels out of the delta
// (sum = 8·lastChar + rest), and only bits 3..10 of rest count, so the sum is formed shifted
// left by 21: the delta is then one arithmetic shift of (rest << 21) - (symbol << 24), and
// the chain from one byte's delta to the next is a multiply, an add and a shift. The 16 added
// keeps the source's low bits (below 16) from borrowing into bit 21.
//
// A retune only changes its channel's next prediction, so the retunes of a round are done
// after the round: the rounds between them run without any check but the source's.
template <int C, class Source>
__attribute__((always_inline)) inline int decodeRunFixed(AudioPredictor* predictors, int& currentChannel, int32_t& channelDelta, int limit,
                          unsigned char* out, RunScratch& scratch, Source& source, const ErrorKernels& kernels) {
    const int first = currentChannel;
    Source src = source;  // a copy no pointer reaches, so its fields can stay in registers
    AudioPredictor v[C];
    uint32_t w[C][5];  // weights of h3, h2, h1, h0 and channelDelta, shifted left by 21
    int start[C];      // the channel's first round of the run
    int retuneAt[C];   // the channel's round that retunes next
    int pending[C];    // the channel's first round not yet in errorSums or a retune
    for (int c = 0; c < C; ++c) {
        v[c] = predictors[c];
        detail::weigh(v[c], w[c]);
        scratch.last[c] = uint32_t(v[c].lastChar);
        start[c] = c < first ? 1 : 0;
        retuneAt[c] = start[c] + int(31 - (v[c].byteCount & 31));
        pending[c] = start[c];
        int16_t* h = scratch.delta[c] + start[c];
        h[3] = static_cast<int16_t>(v[c].lastDelta);
        h[2] = static_cast<int16_t>(v[c].d1);
        h[1] = static_cast<int16_t>(v[c].d1 - v[c].d2);
        h[0] = static_cast<int16_t>(v[c].d1 - v[c].d2 - v[c].d3);
    }

    uint32_t cd = uint32_t(channelDelta);
    scratch.channels = C;
    scratch.firstChannel = first;
    scratch.firstDelta = static_cast<int16_t>(channelDelta);
    auto step = [&](int c, int r) __attribute__((always_inline)) -> bool {
        uint32_t q;
        if (!src.decode(c, q)) return false;
        const int16_t* h = scratch.delta[c] + r;
        // Everything but channelDelta's term is known before the byte before this one is done.
        // The empty asm statement keeps the products scalar multiplies: vectorised, they put a
        // vector multiply and moves between registers on the chain.
        uint32_t t0 = w[c][0] * uint32_t(int32_t(h[3])), t1 = w[c][1] * uint32_t(int32_t(h[2]));
        uint32_t t2 = w[c][2] * uint32_t(int32_t(h[1])), t3 = w[c][3] * uint32_t(int32_t(h[0]));
        uint32_t base = (t0 + t1) + (t2 + t3) + (16u - q);
        asm("" : "+r"(base));
        const int32_t d = static_cast<int32_t>(base + w[c][4] * cd) >> 24;
        scratch.delta[c][r + 4] = static_cast<int16_t>(d);
        scratch.symbol[c][r] = static_cast<int16_t>(q >> 16);
        const uint32_t byte = scratch.last[c] + uint32_t(d);
        scratch.last[c] = byte;
        out[r * C + c - first] = static_cast<unsigned char>(byte);
        cd = uint32_t(d);
        return true;
    };
    auto retuneNow = [&](int c, int r) {
        // Once a retune of this run cleared the sums, rounds r-31..r alone make them. The
        // choice comes back in a register and the weights are moved here, in the registers
        // the steps read them from: written by the kernel, they would reach the next step
        // through memory, later.
        const int best = pending[c] != start[c] ? kernels.bestOf32(scratch, c, pending[c])
                                                : detail::chooseWithSums(scratch, c, pending[c], r + 1, v[c], kernels);
        detail::moveWeight(v[c], best);
        detail::weigh(v[c], w[c]);
        pending[c] = r + 1;
        retuneAt[c] += 32;
    };
    // Three codes per refill at most. A block of rounds holds a multiple of three codes, so
    // the refills have fixed places in it; a round on its own refills every two codes or
    // (three channels) every round.
    constexpr int kBlockRounds = C % 3 == 0 ? 1 : 3;
    constexpr int kPerRefill = C == 4 ? 2 : C;
    auto fullRound = [&]<int... cs>(int r, std::integer_sequence<int, cs...>) __attribute__((always_inline)) {
        int stopAt = C;
        (void)(((cs % kPerRefill == 0 ? src.refill() : void()), step(cs, r) || (stopAt = cs, false)) && ...);
        return stopAt;
    };
    // The block's codes 0..3C-1 (or C-1); returns the one that ended the run, or -1.
    auto fullBlock = [&]<int... ks>(int r, std::integer_sequence<int, ks...>) __attribute__((always_inline)) {
        int stopAt = -1;
        (void)(((ks % 3 == 0 ? src.refill() : void()), step(ks % C, r + ks / C) || (stopAt = ks, false)) && ...);
        return stopAt;
    };

    int r = 0, c = first;  // the next byte: channel c's of round r
    auto done = [&] { return r * C + c - first; };
    if (first != 0) {
        for (; c < C; ++c) {
            if (done() == limit) goto end;
            src.refill();
            if (!step(c, 0)) goto end;
        }
        for (int x = 0; x < C; ++x)
            if (retuneAt[x] == 0) retuneNow(x, 0);
        r = 1;
        c = 0;
    }
    for (;;) {
        const int rounds = (limit - done()) / C;
        if (rounds == 0) break;
        int segmentEnd = r + rounds;
        for (int x = 0; x < C; ++x) segmentEnd = retuneAt[x] < segmentEnd ? retuneAt[x] + 1 : segmentEnd;
        for (; r + kBlockRounds <= segmentEnd; r += kBlockRounds) {
            const int k = fullBlock(r, std::make_integer_sequence<int, kBlockRounds * C>{});
            if (k >= 0) {
                r += k / C;
                c = k % C;
                goto end;
            }
        }
        for (; r < segmentEnd; ++r) {
            c = fullRound(r, std::make_integer_sequence<int, C>{});
            if (c != C) goto end;
        }
        c = 0;
        for (int x = 0; x < C; ++x)
            if (retuneAt[x] == r - 1) retuneNow(x, r - 1);
    }
    for (; c < C && done() < limit; ++c) {
        src.refill();
        if (!step(c, r)) break;
    }
end:
    const int count = done();
    for (int x = 0; x < c; ++x)
        if (retuneAt[x] == r) retuneNow(x, r);
    for (int x = 0; x < C; ++x) {
        AudioPredictor& p = v[x];
        const int end = r + (x < c ? 1 : 0);  // past the channel's last round
        if (end > start[x]) {
            const int16_t* h = scratch.delta[x] + end;  // h[3]: the channel's last delta
            if (pending[x] < end) kernels.addErrors(scratch, x, pending[x], end, p.errorSums);
            p.byteCount += uint32_t(end - start[x]);
            // decodeAudioByte keeps prediction minus symbol, not just its low byte.
            const int32_t symbol = int32_t(uint16_t(scratch.symbol[x][end - 1]) >> 8);
            p.lastChar = int32_t((scratch.last[x] + uint32_t(symbol)) & 0xFF) - symbol;
            p.lastDelta = h[3];
            p.d1 = h[2];
            p.d2 = h[2] - h[1];
            p.d3 = h[1] - h[0];
            p.d4 = h[0] - h[-1];
        }
        predictors[x] = p;
    }
    currentChannel = c == C ? 0 : c;
    channelDelta = static_cast<int32_t>(cd);
    source = src;
    return count;
}

// decodeRun with the symbols from a Source (see decodeRunFixed), at most `limit` of them (up
// to kMaxRun). Returns the bytes written to out. Inline, so the symbol decoding and the
// predictor of one byte overlap with the next byte's.
template <class Source>
__attribute__((always_inline)) inline int decodeRunWith(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
                         int limit, unsigned char* out, RunScratch& scratch, Source& src,
                         const ErrorKernels& kernels) {
    switch (channelCount) {
        case 1: return decodeRunFixed<1>(predictors, currentChannel, channelDelta, limit, out, scratch, src, kernels);
        case 2: return decodeRunFixed<2>(predictors, currentChannel, channelDelta, limit, out, scratch, src, kernels);
        case 3: return decodeRunFixed<3>(predictors, currentChannel, channelDelta, limit, out, scratch, src, kernels);
        default: return decodeRunFixed<4>(predictors, currentChannel, channelDelta, limit, out, scratch, src, kernels);
    }
}

// decodeAudioByte over symbols[0, count) (each 0..255), byte i for channel currentChannel + i
// (counted round 1..channelCount), into out[0, count). Leaves predictors, channelDelta and
// currentChannel as the byte-by-byte calls would. count is at most kMaxRun.
void decodeRun(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
               const uint8_t* symbols, int count, unsigned char* out, RunScratch& scratch);
void decodeRun(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
               const uint8_t* symbols, int count, unsigned char* out, RunScratch& scratch,
               const ErrorKernels& kernels);

}  // namespace archive::audio
