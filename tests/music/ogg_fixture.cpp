/*
 * Builds Ogg Vorbis test streams from a generated tone, decodes them back to reference PCM through
 * vorbisfile reading from memory, and writes them where the player loads assets. toneOgg chains
 * steppedTone and encode, and caches the bytes both in a static map per second-count and in a file
 * in the working directory. decodeAll wraps the byte vector in a MemoryStream cursor driven by
 * three callbacks. pageOffsets finds page starts by scanning for the "OggS" pattern.
 */
#include "tests/music/ogg_fixture.h"

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <stdexcept>

namespace ogg_fixture {

std::vector<std::int16_t> steppedTone(int seconds) {
    constexpr int rate = 44100;
    std::vector<std::int16_t> pcm;
    pcm.reserve(static_cast<std::size_t>(seconds) * rate * 2);
    // The phase carries across seconds, so the wave stays continuous where the pitch changes.
    double phase = 0;
    for (int second = 0; second < seconds; ++second) {
        // For second 0 the step is 2π·300/44100 ≈ 0.0427 radians per frame.
        const double step = 2 * std::numbers::pi * (300.0 + 50.0 * second) / rate;
        for (int i = 0; i < rate; ++i) {
            const auto sample = static_cast<std::int16_t>(std::lround(16383.0 * std::sin(phase)));
            // The same sample is pushed twice, once for the left channel and once for the right.
            pcm.push_back(sample);
            pcm.push_back(sample);
            phase += step;
        }
    }
    return pcm;
}

std::vector<std::uint8_t> encode(const std::vector<std::int16_t>& pcm, int channels) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, 44100, 0.1f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The fixed serial number keeps the encoded bytes identical from run to run.
    ogg_stream_init(&stream, 1234);

    std::vector<std::uint8_t> out;
    ogg_page page;
    auto append = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet header, commentHeader, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    // The three header packets go in first, and the flush puts them on pages of their own before
    // any audio.
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page)) append(page);

    const std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
    std::size_t done = 0;
    bool ended = false;
    while (!ended) {
        // Input is fed in chunks of up to 4096 frames. Once every frame is consumed, the chunk is
        // 0 and vorbis_analysis_wrote(0) marks the end of input, which eventually yields the page
        // with the end-of-stream flag that stops the loop.
        const std::size_t chunk = std::min<std::size_t>(4096, frames - done);
        if (chunk == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            for (std::size_t i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] =
                        pcm[(done + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        // All blocks ready so far are drained, and every packet they produce goes onto pages at
        // once.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    append(page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    // Cleanup runs in the reverse order of set-up.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

namespace {

// Borrows the vector, which must outlive the decoder, and holds the read cursor that the three
// callbacks share.
struct MemoryStream {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

size_t readMemory(void* destination, size_t size, size_t count, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    // A seek may put the position past the end, in which case nothing is left to read.
    const std::size_t left = s->position < s->bytes->size() ? s->bytes->size() - s->position : 0;
    // Only whole items are counted. For example, size 1, count 8192 and 100 bytes left give 100;
    // size 0 gives 0.
    const std::size_t n = size == 0 ? 0 : std::min(count, left / size);
    std::memcpy(destination, s->bytes->data() + s->position, n * size);
    s->position += n * size;
    return n;
}

int seekMemory(void* source, ogg_int64_t offset, int origin) {
    auto* s = static_cast<MemoryStream*>(source);
    // SEEK_END measures from the vector's size, and the function always reports success.
    const auto base = origin == SEEK_SET   ? 0
                      : origin == SEEK_CUR ? static_cast<ogg_int64_t>(s->position)
                                           : static_cast<ogg_int64_t>(s->bytes->size());
    s->position = static_cast<std::size_t>(base + offset);
    return 0;
}

long tellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->position); }

}  // namespace

std::vector<std::uint8_t> decodeAll(const std::vector<std::uint8_t>& ogg) {
    MemoryStream source{&ogg, 0};
    OggVorbis_File file;
    // The close callback is null because the stream owns nothing that needs closing.
    const ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0) throw std::runtime_error("not Ogg Vorbis");
    std::vector<std::uint8_t> pcm;
    char buffer[8192];
    int bitstream = 0;
    for (;;) {
        // The arguments ask for little-endian (0), 2-byte (2), signed (1) samples. A negative
        // result is a gap or error in the stream, which is skipped while decoding goes on.
        const long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &bitstream);
        if (got == 0) break;
        if (got < 0) continue;
        pcm.insert(pcm.end(), buffer, buffer + got);
    }
    ov_clear(&file);
    return pcm;
}

void writeAsset(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The path is relative to the working directory.
    std::filesystem::create_directories("data");
    std::ofstream("data/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void removeAsset(const std::string& name) { std::filesystem::remove("data/" + name); }

const std::vector<std::uint8_t>& toneOgg(int seconds) {
    static std::map<int, std::vector<std::uint8_t>> cache;
    auto found = cache.find(seconds);
    if (found != cache.end()) return found->second;
    const std::string path = "tone-" + std::to_string(seconds) + "s.ogg.cache";
    std::vector<std::uint8_t> bytes;
    // A missing or empty cache file falls through to a fresh encoding.
    if (std::ifstream in{path, std::ios::binary}) bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.empty()) {
        bytes = encode(steppedTone(seconds), 2);
        // Another test process may be writing the same cache: a private name, then one rename.
        const std::string temporary = path + "." + std::to_string(getpid());
        std::ofstream(temporary, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::filesystem::rename(temporary, path);
    }
    // Nodes of a std::map do not move, so the returned reference stays valid as more tones are
    // cached.
    return cache.emplace(seconds, std::move(bytes)).first->second;
}

std::vector<std::size_t> pageOffsets(const std::vector<std::uint8_t>& ogg) {
    std::vector<std::size_t> offsets;
    // Every occurrence of the four bytes is recorded, wherever it lies in the stream.
    for (std::size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (std::memcmp(ogg.data() + i, "OggS", 4) == 0) offsets.push_back(i);
    return offsets;
}

}  // namespace ogg_fixture
