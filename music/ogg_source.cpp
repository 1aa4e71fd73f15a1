// The Ogg Vorbis source: the music asset opened by vorbisfile through the asset file's stream
// operations, an optional start offset, and the decode call fill makes on the music thread.
#include <utility>

#include "music/music_player.h"

void MusicPlayer::open(std::string name, float startOffset) {
    openAhead(std::move(name));
    finishOpen(startOffset);
}

void MusicPlayer::openAhead(std::string name) {
    sourceAhead = readAssetFileAhead(name.c_str());
    if (!sourceAhead.file) {
        openFailure = "Couldn't load audiofile";
        return;
    }
    const ov_callbacks callbacks{readAssetFile, seekAssetFile, closeAssetFile, tellAssetFile};
    // A failed open leaves the data source to us (sourceAhead closes it); a good one, to the decoder.
    if (ov_open_callbacks(sourceAhead.file, &decoder, nullptr, 0, callbacks) < 0) {
        openFailure = "File not a OGG bitstream";
        return;
    }
    source = std::exchange(sourceAhead.file, nullptr);
    streamOpen = true;
}

void MusicPlayer::finishOpen(float startOffset) {
    reportAssetFileAhead(sourceAhead);
    sourceAhead = {};
    if (openFailure) throw openFailure;
    // NaN is not 0 either. A seek that fails leaves decoding at the start; the clock still adds
    // the offset.
    if (startOffset != 0) {
        startSeconds = startOffset;
        ov_time_seek(&decoder, static_cast<double>(startOffset));
    }
}

// 16-bit signed little-endian samples, interleaved; 0 at the end, negative on a damaged stream.
long MusicPlayer::decode(char* buffer, int length) {
    int bitstream = 0;  // which logical stream: not needed
    return ov_read(&decoder, buffer, length, 0, 2, 1, &bitstream);
}
