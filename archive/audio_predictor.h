// Audio blocks: each byte is coded as the difference between an adaptive linear prediction
// and the real byte, per channel. decodeAudioByte turns one symbol into the output byte and
// moves the channel's predictor on. The packer runs the same function to stay in step.
#pragma once

#include <cstdint>
#include <cstdlib>

struct AudioPredictor {
    int32_t k1, k2, k3, k4, k5;  // weights of d1..d4 and channelDelta, within -17..16
    int32_t d1;                  // last delta
    int32_t d2;                  // change between the last two deltas
    int32_t d3, d4;              // d2 one and two bytes earlier
    int32_t lastDelta;           // delta of the channel's last byte (signed 8-bit value)
    uint32_t errorSums[11];      // candidate errors since the last retune
    uint32_t byteCount;          // bytes decoded on this channel
    int32_t lastChar;            // last unmasked value; only its low 8 bits matter
};

// predictAudioByte: the predicted byte for the channel's next symbol, given channelDelta (the
// delta of the last audio byte of any channel). The symbol that codes byte x is
// (prediction - x) & 0xFF.
// decodeAudioByte: symbol 0..255 to the output byte; updates v and channelDelta.
// Inline: the unpacker calls it for every byte of an audio block.

namespace archive::audio {

// History as it stands after the shift of the next byte.
struct Shifted {
    int32_t d1, d2, d3, d4;
};

inline Shifted shiftHistory(const AudioPredictor& v) { return {v.lastDelta, v.lastDelta - v.d1, v.d2, v.d3}; }

inline uint8_t predict(const AudioPredictor& v, const Shifted& h, int32_t channelDelta) {
    // Only the low 11 bits survive, so the sum is formed without sign concerns.
    const uint32_t p = 8u * uint32_t(v.lastChar) + uint32_t(v.k1) * uint32_t(h.d1) + uint32_t(v.k2) * uint32_t(h.d2) +
                       uint32_t(v.k3) * uint32_t(h.d3) + uint32_t(v.k4) * uint32_t(h.d4) +
                       uint32_t(v.k5) * uint32_t(channelDelta);
    return static_cast<uint8_t>(static_cast<int32_t>(p) >> 3);
}

}  // namespace archive::audio

inline uint8_t predictAudioByte(const AudioPredictor& v, int32_t channelDelta) {
    using namespace archive::audio;
    return predict(v, shiftHistory(v), channelDelta);
}

inline uint8_t decodeAudioByte(AudioPredictor& v, int32_t& channelDelta, uint32_t symbol) {
    using namespace archive::audio;
    v.byteCount++;
    const Shifted h = shiftHistory(v);
    v.d4 = h.d4;
    v.d3 = h.d3;
    v.d2 = h.d2;
    v.d1 = h.d1;

    const int32_t p = predict(v, h, channelDelta);
    const int32_t ch = p - int32_t(symbol);
    const int32_t e = int32_t(static_cast<int8_t>(symbol)) * 8;

    uint32_t* s = v.errorSums;
    s[0] += std::abs(e);
    s[1] += std::abs(e - v.d1);
    s[2] += std::abs(e + v.d1);
    s[3] += std::abs(e - v.d2);
    s[4] += std::abs(e + v.d2);
    s[5] += std::abs(e - v.d3);
    s[6] += std::abs(e + v.d3);
    s[7] += std::abs(e - v.d4);
    s[8] += std::abs(e + v.d4);
    s[9] += std::abs(e - channelDelta);
    s[10] += std::abs(e + channelDelta);

    const int32_t delta = static_cast<int8_t>(static_cast<uint8_t>(ch - v.lastChar));
    v.lastDelta = delta;
    channelDelta = delta;
    v.lastChar = ch;

    if ((v.byteCount & 31) == 0) {
        int best = 0;
        for (int i = 1; i < 11; ++i)
            if (s[i] < s[best]) best = i;
        for (int i = 0; i < 11; ++i) s[i] = 0;
        int32_t* weight[5] = {&v.k1, &v.k2, &v.k3, &v.k4, &v.k5};
        if (best != 0) {
            int32_t& k = *weight[(best - 1) / 2];
            if (best & 1) {
                if (k >= -16) --k;
            } else if (k < 16) {
                ++k;
            }
        }
    }
    return static_cast<uint8_t>(ch);
}
