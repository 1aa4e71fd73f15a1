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

// decodeAudioByte over symbols[0, count) (each 0..255), byte i for channel currentChannel + i
// (counted round 1..channelCount), into out[0, count). Leaves predictors, channelDelta and
// currentChannel as the byte-by-byte calls would. count is at most kMaxRun.
void decodeRun(AudioPredictor* predictors, int channelCount, int& currentChannel, int32_t& channelDelta,
               const uint8_t* symbols, int count, unsigned char* out, RunScratch& scratch);

}  // namespace archive::audio
