// Audio blocks: each byte is coded as the difference between an adaptive linear prediction
// and the real byte, per channel. decodeAudioByte turns one symbol into the output byte and
// moves the channel's predictor on. The packer runs the same function to stay in step.
#pragma once

#include <cstdint>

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

// The predicted byte for the channel's next symbol, given channelDelta (the delta of the
// last audio byte of any channel). The symbol that codes byte x is (prediction - x) & 0xFF.
uint8_t predictAudioByte(const AudioPredictor& v, int32_t channelDelta);

// symbol: 0..255. Updates v and channelDelta; returns the output byte.
uint8_t decodeAudioByte(AudioPredictor& v, int32_t& channelDelta, uint32_t symbol);
