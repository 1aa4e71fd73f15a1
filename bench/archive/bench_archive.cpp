// Extraction and packing speed. Inputs are made in memory and packed once per process;
// figures are bytes of entry contents per second.
#include "archive/archive.h"
#include "archive/audio_run.h"
#include "archive/cipher_wide.h"
#include "archive/writer/archive_writer.h"

#include <benchmark/benchmark.h>
#ifdef BENCH_MUSIC_OGG
#include "bench/archive/music_pcm.h"
#endif
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t nextRandom(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Prose-like text: words of a 2000-word vocabulary with a skewed frequency, punctuation
// and line breaks, so it compresses about as well as real text.
std::vector<uint8_t> textLike(size_t n) {
    uint32_t seed = 4711;
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        const int len = 2 + static_cast<int>(nextRandom(seed) % 8);
        for (int k = 0; k < len; ++k) w += static_cast<char>('a' + nextRandom(seed) % 26);
        vocabulary.push_back(w);
    }
    std::string s;
    s.reserve(n + 64);
    int column = 0;
    while (s.size() < n) {
        const uint32_t r = nextRandom(seed);
        const double u = (r & 0xFFFF) / 65536.0;
        const std::string& w = vocabulary[static_cast<size_t>(2000 * u * u * u)];
        s += w;
        column += static_cast<int>(w.size()) + 1;
        if (r % 17 == 0) s += ',';
        if (r % 23 == 0) s += '.';
        if (column > 72) {
            s += '\n';
            column = 0;
        } else {
            s += ' ';
        }
    }
    s.resize(n);
    return {s.begin(), s.end()};
}

// 16-bit stereo PCM at 44.1 kHz: a few tones with a slow envelope and a little noise.
std::vector<uint8_t> stereoPcm(size_t bytes) {
    std::vector<uint8_t> v;
    v.reserve(bytes);
    uint32_t seed = 99;
    for (size_t i = 0; v.size() < bytes; ++i) {
        const double t = double(i) / 44100.0;
        const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 0.25 * t);
        for (int c = 0; c < 2; ++c) {
            const double x =
                env * (7000 * std::sin(2 * M_PI * (220.0 + 110 * c) * t) + 4000 * std::sin(2 * M_PI * 660.0 * t + c) +
                       2000 * std::sin(2 * M_PI * 1320.0 * t)) +
                double(int(nextRandom(seed) % 128) - 64);
            const int16_t s = static_cast<int16_t>(std::lround(x));
            v.push_back(static_cast<uint8_t>(s & 0xFF));
            v.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    v.resize(bytes);
    return v;
}

// Random bytes, as incompressible as JPEG or Ogg data. With `zeroShare` (out of 256) of them
// zero, the packer's Huffman codes save a few percent, so the entry is stored compressed.
std::vector<uint8_t> randomBytes(size_t n, uint32_t zeroShare = 0) {
    std::vector<uint8_t> v(n);
    uint32_t seed = 2024;
    for (auto& b : v) {
        const uint32_t r = nextRandom(seed);
        b = (r >> 24) < zeroShare ? 0 : static_cast<uint8_t>(r);
    }
    return v;
}

// An archive file holding one entry, removed at exit.
struct PackedFile {
    std::string path;
    size_t size = 0;
    PackedFile(const std::vector<uint8_t>& data, const char* password, int level = PackOptions{}.level) {
        PackOptions options;
        options.level = level;
        if (password) options.password = password;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!packArchive({{"entry", data}}, options, bytes, error)) std::abort();
        char name[] = "/tmp/bench-archive-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
        close(fd);
        path = name;
        size = data.size();
    }
    ~PackedFile() { std::remove(path.c_str()); }
};

constexpr size_t kSixteenMiB = 16u << 20;

void extract(benchmark::State& state, const PackedFile& file) {
    for (auto _ : state) {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        if (!extractArchiveEntry(&data, &size, "entry", file.path.c_str(), "plimsorvat")) {
            state.SkipWithError("extraction failed");
            return;
        }
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

// The cipher alone over 16 MiB (deciphering what it deciphered before: the same work), by
// each path: 0 block by block, 1 four scalar lanes, 2 AVX2, 3 AVX-512 (skipped where missing).
void BM_Decipher(benchmark::State& state) {
    const auto path = static_cast<archive::cipher::Path>(state.range(0));
    if (!archive::cipher::pathAvailable(path)) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    std::vector<uint8_t> bytes = randomBytes(kSixteenMiB);
    for (auto _ : state) {
        ArchiveCipher cipher;
        setCipherPassword(cipher, "plimsorvat");
        archive::cipher::decryptBlocksWith(path, cipher, bytes.data(), bytes.size() / 16);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Stored incompressible entries, plain (the cost of reading alone) and encrypted.
void BM_ExtractStoredPlain(benchmark::State& state) {
    static const PackedFile file(randomBytes(kSixteenMiB), nullptr, 0);
    extract(state, file);
}

void BM_ExtractStoredEncrypted(benchmark::State& state) {
    static const PackedFile file(randomBytes(kSixteenMiB), "plimsorvat", 0);
    extract(state, file);
}

// An encrypted entry that compresses by a few percent only: literals all the way.
void BM_ExtractCompressedEncrypted(benchmark::State& state) {
    static const PackedFile file(randomBytes(kSixteenMiB, 24), "plimsorvat", 5);
    extract(state, file);
}

void BM_ExtractText(benchmark::State& state) {
    static const PackedFile file(textLike(kSixteenMiB), "plimsorvat");
    extract(state, file);
}

void BM_ExtractAudio(benchmark::State& state) {
    static const PackedFile file(stereoPcm(kSixteenMiB), "plimsorvat");
    extract(state, file);
}

// The demo's music (made by the content build) as 16-bit stereo PCM, repeated to 16 MiB.
// Skipped in trees without the content.
std::vector<uint8_t> musicPcm(size_t bytes) {
#ifdef BENCH_MUSIC_OGG
    return oggAsPcm(BENCH_MUSIC_OGG, bytes);
#else
    (void)bytes;
    return {};
#endif
}

// Encrypted, as the demo's data is (arg 1), and without the cipher (arg 0): the audio blocks'
// own unpacking.
void BM_ExtractMusic(benchmark::State& state) {
    static const std::vector<uint8_t> pcm = musicPcm(kSixteenMiB);
    if (pcm.empty()) {
        state.SkipWithError("no music: build the content (DEMO_CONTENT) first");
        return;
    }
    // The level hardly moves the audio blocks.
    static const PackedFile plain(pcm, nullptr, 1), encrypted(pcm, "plimsorvat", 1);
    extract(state, state.range(0) ? encrypted : plain);
}

// The audio predictor alone over 16 MiB of symbols (small corrections, as sound gives), four
// channels: 0 byte by byte with decodeAudioByte, 1 by runs (decodeRun).
void BM_AudioPredictor(benchmark::State& state) {
    std::vector<uint8_t> symbols(kSixteenMiB);
    uint32_t seed = 5;
    for (auto& b : symbols) b = static_cast<uint8_t>(int(nextRandom(seed) % 25) - 12);
    std::vector<unsigned char> out(symbols.size());
    auto scratch = std::make_unique<archive::audio::RunScratch>();
    for (auto _ : state) {
        AudioPredictor predictors[4] = {};
        int32_t channelDelta = 0;
        int channel = 0;
        if (state.range(0) == 0) {
            for (size_t i = 0; i < symbols.size(); ++i) {
                out[i] = decodeAudioByte(predictors[channel], channelDelta, symbols[i]);
                channel = (channel + 1) & 3;
            }
        } else {
            for (size_t i = 0; i < symbols.size(); i += archive::audio::kMaxRun)
                archive::audio::decodeRun(predictors, 4, channel, channelDelta, symbols.data() + i,
                                          archive::audio::kMaxRun, out.data() + i, *scratch);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(symbols.size()));
}

void BM_PackText(benchmark::State& state) {
    static const std::vector<uint8_t> text = textLike(4u << 20);
    PackOptions options;  // default level
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        std::string error;
        packArchive({{"entry", text}}, options, bytes, error);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Streamed packing of a 32 MiB entry, text and sound by turns, read in pieces from a 4 MiB
// pattern and written to a sink that keeps nothing: what rarpack does with a large file.
class PatternReader : public PackReader {
public:
    explicit PatternReader(const std::vector<uint8_t>& pattern) : pattern_(pattern) {}
    bool read(uint8_t* bytes, size_t n, std::string&) override {
        while (n > 0) {
            const size_t take = std::min(n, pattern_.size() - at_);
            std::memcpy(bytes, pattern_.data() + at_, take);
            at_ = (at_ + take) % pattern_.size();
            bytes += take;
            n -= take;
        }
        return true;
    }
    bool finish(std::string&) override { return true; }

private:
    const std::vector<uint8_t>& pattern_;
    size_t at_ = 0;
};

class CountingSink : public PackSink {
public:
    bool write(const uint8_t*, size_t n, std::string&) override {
        size_ += n;
        return true;
    }
    bool patch(uint64_t, const uint8_t*, size_t, std::string&) override { return true; }
    bool truncate(uint64_t offset, std::string&) override {
        size_ = offset;
        return true;
    }
    uint64_t size() const override { return size_; }

private:
    uint64_t size_ = 0;
};

void BM_PackStreamed(benchmark::State& state) {
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> v = textLike(2u << 20);
        const std::vector<uint8_t> pcm = stereoPcm(2u << 20);
        v.insert(v.end(), pcm.begin(), pcm.end());
        return v;
    }();
    constexpr uint64_t kSize = 32u << 20;
    PackSource source{"entry", kSize, 0, 0100644, nullptr};
    source.open = [](std::string&) { return std::make_unique<PatternReader>(pattern); };
    PackOptions options;
    options.level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CountingSink sink;
        std::string error;
        if (!packArchive({source}, options, sink, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(sink.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

}  // namespace

BENCHMARK(BM_PackStreamed)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decipher)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractStoredPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractStoredEncrypted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractCompressedEncrypted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractAudio)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractMusic)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AudioPredictor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
