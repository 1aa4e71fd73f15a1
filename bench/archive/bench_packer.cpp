// Packing speed on media at the default level: 16 MiB of incompressible bytes (what JPEG and
// Ogg files are made of) and 16 MiB of 16-bit stereo PCM (the demo's music, decoded). Each
// reports bytes of input per second and the archive's size as the counter "packed".
#include "archive/writer/archive_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/archive/music_pcm.h"

namespace {

constexpr size_t kSixteenMiB = 16u << 20;

std::vector<uint8_t> randomBytes(size_t n) {
    uint32_t s = 2024;
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<uint8_t>(s >> 24);
    }
    return v;
}

// The demo's music as 16-bit little-endian stereo, repeated to `bytes`; empty when the build
// made no content.
std::vector<uint8_t> decodedMusic(size_t bytes) {
#ifdef PACKER_BENCH_MUSIC
    return oggAsPcm(PACKER_BENCH_MUSIC, bytes);
#else
    (void)bytes;
    return {};
#endif
}

// Stand-in when there is no music: a chord with vibrato, a slow envelope, a decaying click
// every half second and some noise, so the predictor has work and LZ finds little.
std::vector<uint8_t> synthesizedPcm(size_t bytes) {
    std::vector<uint8_t> v;
    v.reserve(bytes);
    uint32_t seed = 99;
    for (size_t i = 0; v.size() < bytes; ++i) {
        const double t = double(i) / 44100.0;
        const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 0.25 * t);
        const double beat = std::fmod(t, 0.5);
        for (int c = 0; c < 2; ++c) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const double vib = 1 + 0.003 * std::sin(2 * M_PI * 5 * t);
            const double x =
                env * (6000 * std::sin(2 * M_PI * (220.0 + 110 * c) * vib * t) +
                       3000 * std::sin(2 * M_PI * 659.3 * t + c) + 1500 * std::sin(2 * M_PI * 1318.5 * t)) +
                9000 * std::exp(-beat * 30) * std::sin(2 * M_PI * 80 * t) + double(int(seed % 512) - 256);
            const int16_t s = static_cast<int16_t>(std::lround(std::clamp(x, -32768.0, 32767.0)));
            v.push_back(static_cast<uint8_t>(s & 0xFF));
            v.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    v.resize(bytes);
    return v;
}

void pack(benchmark::State& state, const std::vector<uint8_t>& data) {
    PackOptions options;  // default level
    size_t packed = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!packArchive({{"entry", data}}, options, bytes, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        packed = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["packed"] = double(packed);
    state.counters["ratio"] = double(packed) / double(data.size());
}

void BM_PackIncompressible(benchmark::State& state) {
    static const std::vector<uint8_t> data = randomBytes(kSixteenMiB);
    pack(state, data);
}

void BM_PackPcm(benchmark::State& state) {
    static const std::vector<uint8_t> music = decodedMusic(kSixteenMiB);
    static const std::vector<uint8_t> data = music.empty() ? synthesizedPcm(kSixteenMiB) : music;
    state.SetLabel(music.empty() ? "synthesized" : "music");
    pack(state, data);
}

}  // namespace

BENCHMARK(BM_PackIncompressible)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackPcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
