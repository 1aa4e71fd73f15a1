// Deterministic contents for archive tests: text-like, random, runs, PCM audio.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testcontent {

inline uint32_t nextRandom(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed = 12345) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(nextRandom(seed) >> 24);
    return v;
}

// Words drawn from a small vocabulary, with numbers: compresses like prose and source.
inline std::vector<uint8_t> text(size_t n, uint32_t seed = 777) {
    static const char* words[] = {"the",    "archive", "window",   "match", "table", "of",   "and",  "block", "symbol",
                                  "length", "a",       "distance", "entry", "code",  "bits", "into", "from",  "stream"};
    std::string s;
    while (s.size() < n) {
        const uint32_t r = nextRandom(seed);
        s += words[r % 18];
        if (r % 11 == 0) s += " " + std::to_string(r % 1000);
        s += (r % 13 == 0) ? ".\n" : " ";
    }
    s.resize(n);
    return {s.begin(), s.end()};
}

inline std::vector<uint8_t> runs(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i / 3000) * 37);
    return v;
}

// 16-bit little-endian PCM: `channels` interleaved voices of two sines with a little noise.
inline std::vector<uint8_t> pcm16(size_t frames, int channels, uint32_t seed = 99) {
    std::vector<uint8_t> v;
    v.reserve(frames * channels * 2);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / 44100.0;
            const double x = 9000 * std::sin(2 * M_PI * (220.0 + 55 * c) * t) +
                             3000 * std::sin(2 * M_PI * 1375.0 * t + c) + double(int(nextRandom(seed) % 64) - 32);
            const int16_t s = static_cast<int16_t>(std::lround(x));
            v.push_back(static_cast<uint8_t>(s & 0xFF));
            v.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    return v;
}

// 8-bit PCM, one byte per sample per channel, with a little noise so it does not repeat.
inline std::vector<uint8_t> pcm8(size_t frames, int channels, uint32_t seed = 31) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double x = 100 * std::sin(2 * M_PI * (300.0 + 70 * c) * i / 22050.0);
            v.push_back(static_cast<uint8_t>(128 + std::lround(x) + int(nextRandom(seed) % 5) - 2));
        }
    return v;
}

}  // namespace testcontent
