// Audio blocks by runs: the unpacker first decodes a run of symbols, then the predictor goes
// over the whole run here. The per-byte chain (prediction, byte, delta) stays serial and
// exactly decodeAudioByte's; the eleven candidate error sums, which only the retune every 32
// bytes of a channel reads, are formed afterwards for many bytes at once from what the chain
// recorded (a retune forms them for its channel's last bytes first).
#pragma once

#include "archive/audio_predictor.h"
#include "archive/format_tables.h"

#include <cstdint>

namespace archive::audio {

// The most symbols one decodeRun call takes.
constexpr int kMaxRun = 1024;

// What the chain records per channel for the error sums: each byte's delta (after four
// deltas standing for the history the run started with), the channelDelta it was predicted
// with, and its error term (the symbol as a signed byte, times 8).
// Rows have room for the eight-byte steps of the sums to read past a channel's last byte.
struct RunScratch {
    int16_t delta[archive::format::kMaxChannels][kMaxRun + 4 + 8];
    int16_t channelDelta[archive::format::kMaxChannels][kMaxRun + 8];
    int16_t error[archive::format::kMaxChannels][kMaxRun + 8];
};

namespace detail {
// Out of line: once per retune or run.
void addErrors(const RunScratch& s, int c, int from, int to, uint32_t* sums);  // bytes [from, to) of channel c
void retune(AudioPredictor& v);
}  // namespace detail

// decodeRunWith for a fixed number of channels. Channels are handled in the order of the run
// (slot 0 is the channel the run starts with), so within a round of C bytes every slot is at
// the same byte of its own: one index serves all of them, and each slot's state sits at a
// fixed place. The prediction is predict()'s sum with d1..d4 spelled as differences of the
// recorded deltas h0..h3 (bytes j-4..j-1): k1·d1 + k2·d2 + k3·d3 + k4·d4 =
// (k1+k2)·h3 + (k3-k2)·h2 + (k4-k3)·h1 - k4·h0, equal modulo 2^32.
template <int C, class NextSymbol>
inline int decodeRunFixed(AudioPredictor* predictors, int& currentChannel, int32_t& channelDelta, int limit,
                          unsigned char* out, RunScratch& scratch, NextSymbol& nextSymbol) {
    const int first = currentChannel;
    AudioPredictor v[C];
    int channel[C];
    uint32_t w[C][5];   // the weights of h3, h2, h1, h0 and channelDelta
    int32_t last[C];    // lastChar
    int retuneAt[C];    // the slot's byte of the run that retunes next
    int pending[C];     // the slot's first byte not yet in errorSums
    auto weigh = [&](int s) {
        const AudioPredictor& p = v[s];
        w[s][0] = uint32_t(p.k1) + uint32_t(p.k2);
        w[s][1] = uint32_t(p.k3) - uint32_t(p.k2);
        w[s][2] = uint32_t(p.k4) - uint32_t(p.k3);
        w[s][3] = 0u - uint32_t(p.k4);
        w[s][4] = uint32_t(p.k5);
    };
    for (int s = 0; s < C; ++s) {
        channel[s] = (first + s) % C;
        v[s] = predictors[channel[s]];
        weigh(s);
        last[s] = v[s].lastChar;
        retuneAt[s] = int(31 - (v[s].byteCount & 31));
        pending[s] = 0;
        int16_t* h = scratch.delta[s];
        h[3] = static_cast<int16_t>(v[s].lastDelta);
        h[2] = static_cast<int16_t>(v[s].d1);
        h[1] = static_cast<int16_t>(v[s].d1 - v[s].d2);
        h[0] = static_cast<int16_t>(v[s].d1 - v[s].d2 - v[s].d3);
    }

    int32_t cd = channelDelta;
    int i = 0, j = 0, stop = 0;  // stop: the slot that did not get its byte of round j
    for (;; ++j) {
        for (int s = 0; s < C; ++s) {
            if (i == limit) {
                stop = s;
                goto done;
            }
            const uint32_t symbol = nextSymbol(channel[s]);
            if (symbol > 255) {
                stop = s;
                goto done;
            }
            const int16_t* h = scratch.delta[s] + j;
            // Everything but channelDelta's term is known before the byte before this one is done.
            // The empty asm statements keep the products scalar multiplies: vectorised as a
            // sum of five, they put a vector multiply and moves between registers on the chain.
            uint32_t t0 = w[s][0] * uint32_t(int32_t(h[3])), t1 = w[s][1] * uint32_t(int32_t(h[2]));
            uint32_t t2 = w[s][2] * uint32_t(int32_t(h[1])), t3 = w[s][3] * uint32_t(int32_t(h[0]));
            asm("" : "+r"(t0), "+r"(t1), "+r"(t2), "+r"(t3));
            const uint32_t sum = 8u * uint32_t(last[s]) + t0 + t1 + t2 + t3 + w[s][4] * uint32_t(cd);
            const int32_t ch = int32_t(static_cast<uint8_t>(static_cast<int32_t>(sum) >> 3)) - int32_t(symbol);
            const int32_t delta = static_cast<int8_t>(static_cast<uint8_t>(ch - last[s]));
            scratch.delta[s][j + 4] = static_cast<int16_t>(delta);
            scratch.channelDelta[s][j] = static_cast<int16_t>(cd);
            scratch.error[s][j] = static_cast<int16_t>(int32_t(static_cast<int8_t>(symbol)) * 8);
            last[s] = ch;
            cd = delta;
            out[i++] = static_cast<unsigned char>(ch);
            if (j == retuneAt[s]) {
                detail::addErrors(scratch, s, pending[s], j + 1, v[s].errorSums);
                pending[s] = j + 1;
                retuneAt[s] += 32;
                detail::retune(v[s]);
                weigh(s);
            }
        }
    }
done:
    for (int s = 0; s < C; ++s) {
        const int n = j + (s < stop ? 1 : 0);  // bytes the slot got
        AudioPredictor& p = v[s];
        if (n > 0) {
            const int16_t* h = scratch.delta[s] + n;  // h[3]: the slot's last delta
            if (pending[s] < n) detail::addErrors(scratch, s, pending[s], n, p.errorSums);
            p.byteCount += uint32_t(n);
            p.lastChar = last[s];
            p.lastDelta = h[3];
            p.d1 = h[2];
            p.d2 = h[2] - h[1];
            p.d3 = h[1] - h[0];
            p.d4 = h[0] - h[-1];
        }
        predictors[channel[s]] = p;
    }
    currentChannel = channel[stop];
    channelDelta = cd;
    return i;
}

// decodeRun with the symbols from nextSymbol(channel) (0..255 a byte, 256 ends the run, not
// counted), at most `limit` of them (up to kMaxRun). Returns the bytes written to out. Inline,
// so the symbol decoding and the predictor of one byte overlap with the next byte's.
template <class NextSymbol>
inline int decodeRunWith(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
                         int limit, unsigned char* out, RunScratch& scratch, NextSymbol nextSymbol) {
    switch (channelCount) {
        case 1: return decodeRunFixed<1>(predictors, currentChannel, channelDelta, limit, out, scratch, nextSymbol);
        case 2: return decodeRunFixed<2>(predictors, currentChannel, channelDelta, limit, out, scratch, nextSymbol);
        case 3: return decodeRunFixed<3>(predictors, currentChannel, channelDelta, limit, out, scratch, nextSymbol);
        default: return decodeRunFixed<4>(predictors, currentChannel, channelDelta, limit, out, scratch, nextSymbol);
    }
}

// decodeAudioByte over symbols[0, count) (each 0..255), byte i for channel currentChannel + i
// (counted round 1..channelCount), into out[0, count). Leaves predictors, channelDelta and
// currentChannel as the byte-by-byte calls would. count is at most kMaxRun.
void decodeRun(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
               const uint8_t* symbols, int count, unsigned char* out, RunScratch& scratch);

}  // namespace archive::audio
