// The demo's music (an Ogg file the content build makes) decoded for the archive benchmarks.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <vector>

// 16-bit little-endian stereo, the whole song repeated to `bytes`; empty when the file cannot be read.
inline std::vector<uint8_t> oggAsPcm(const char* path, size_t bytes) {
    std::vector<uint8_t> v;
    OggVorbis_File vf;
    if (ov_fopen(path, &vf) != 0) return v;
    std::vector<uint8_t> song;
    char piece[8192];
    int section = 0;
    for (long got; (got = ov_read(&vf, piece, sizeof piece, 0, 2, 1, &section)) > 0;)
        song.insert(song.end(), piece, piece + got);
    ov_clear(&vf);
    if (song.empty()) return v;
    v.reserve(bytes + song.size());
    while (v.size() < bytes) v.insert(v.end(), song.begin(), song.end());
    v.resize(bytes);
    return v;
}
