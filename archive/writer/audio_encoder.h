// Audio blocks from the packer's side: the symbols that make the unpacker's predictors
// reproduce the bytes, and the choice of channel count by the bits they would cost.
#pragma once

#include "archive/audio_predictor.h"
#include "archive/format_tables.h"

#include <cstdint>
#include <vector>

// The unpacker's audio state; it survives LZ blocks and table changes unchanged.
struct AudioState {
    AudioPredictor predictors[archive::format::kMaxChannels] = {};
    int32_t channelDelta = 0;
    int currentChannel = 0;
};

using AudioFreqs = uint32_t[archive::format::kMaxChannels][archive::format::kAudioSymbols];

// Codes n bytes with `channels` interleaved channels, moving `state` on; appends the
// symbols and counts them per channel in `freqs`.
void encodeAudio(const uint8_t* bytes, uint32_t n, int channels, AudioState& state, AudioFreqs& freqs,
                 std::vector<uint8_t>* symbols);

// Estimated bits of coding the counted symbols with their own tables (tables included).
uint64_t audioBlockBits(const AudioFreqs& freqs, int channels);
