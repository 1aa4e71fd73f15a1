/*
 * Decodes an Ogg Vorbis file into interleaved signed 16-bit little-endian samples, appending each
 * chunk vorbisfile gives until the end of the stream.
 */
#include "tests/e2e/reference_music.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

std::vector<std::int16_t> decodeReferenceMusic(const std::string& path) {
    OggVorbis_File decoder;
    std::vector<std::int16_t> samples;
    if (ov_fopen(path.c_str(), &decoder) < 0) return samples;
    char buffer[8192];
    int section = 0;
    long n;
    // Arguments 0, 2, 1 ask for little-endian, 2-byte, signed samples; n counts bytes, so 4096
    // bytes become 2048 samples.
    while ((n = ov_read(&decoder, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
        if (n < 0) continue;  // a hole in the data: the player skips it too
        const size_t at = samples.size();
        samples.resize(at + static_cast<size_t>(n) / 2);
        std::memcpy(samples.data() + at, buffer, static_cast<size_t>(n));
    }
    ov_clear(&decoder);
    return samples;
}
