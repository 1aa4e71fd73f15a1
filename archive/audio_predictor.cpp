// The per-channel predictor: five weights retuned every 32 bytes of the channel towards the
// candidate that would have made the smallest total error.
#include "archive/audio_predictor.h"

#include <cstdlib>

namespace {

// History as it stands after the shift of the next byte.
struct Shifted {
  int32_t d1, d2, d3, d4;
};

inline Shifted shiftHistory(const AudioPredictor& v) {
  return {v.lastDelta, v.lastDelta - v.d1, v.d2, v.d3};
}

inline uint8_t predict(const AudioPredictor& v, const Shifted& h, int32_t channelDelta) {
  // Unsigned arithmetic: the weights are small but a hostile stream could drive the
  // products' sum anywhere; the low bits are all that is kept.
  const uint32_t p = 8u * uint32_t(v.lastChar) + uint32_t(v.k1) * uint32_t(h.d1) +
                     uint32_t(v.k2) * uint32_t(h.d2) + uint32_t(v.k3) * uint32_t(h.d3) +
                     uint32_t(v.k4) * uint32_t(h.d4) + uint32_t(v.k5) * uint32_t(channelDelta);
  return static_cast<uint8_t>(static_cast<int32_t>(p) >> 3);
}

}  // namespace

uint8_t predictAudioByte(const AudioPredictor& v, int32_t channelDelta) {
  return predict(v, shiftHistory(v), channelDelta);
}

uint8_t decodeAudioByte(AudioPredictor& v, int32_t& channelDelta, uint32_t symbol) {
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
