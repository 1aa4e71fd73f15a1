// The symbol for byte x is the prediction minus x; running the unpacker's own decoding step
// on it keeps the packer's predictors identical to the unpacker's.
#include "archive/writer/audio_encoder.h"

#include "archive/writer/huffman_lengths.h"

#include <cassert>

using namespace archive::format;

void encodeAudio(const uint8_t* bytes, uint32_t n, int channels, AudioState& state, AudioFreqs& freqs,
                 std::vector<uint8_t>* symbols) {
    int ch = state.currentChannel;
    for (uint32_t i = 0; i < n; ++i) {
        AudioPredictor& v = state.predictors[ch];
        const uint8_t symbol = static_cast<uint8_t>(predictAudioByte(v, state.channelDelta) - bytes[i]);
        [[maybe_unused]] const uint8_t back = decodeAudioByte(v, state.channelDelta, symbol);
        assert(back == bytes[i]);
        freqs[ch][symbol]++;
        if (symbols) symbols->push_back(symbol);
        if (++ch == channels) ch = 0;
    }
    state.currentChannel = ch;
}

uint64_t audioBlockBits(const AudioFreqs& freqs, int channels) {
    uint64_t bits = 4 + 4 * kBitLengthSymbols;
    for (int c = 0; c < channels; ++c) {
        const std::vector<uint8_t> lengths = buildCodeLengths(freqs[c], kAudioSymbols);
        bits += codedBits(freqs[c], lengths.data(), kAudioSymbols);
        // About three bits per coded length once run-coded.
        for (uint8_t len : lengths) bits += len ? 3 : 0;
    }
    return bits;
}
