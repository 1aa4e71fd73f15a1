// Vorbis analysis loop as libvorbisenc documents it: headers, blocks of analysis, packets into
// Ogg pages, flushed until the end-of-stream page.
#include "tools/assetgen/vorbis_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools::assetgen {

namespace {

// The encoder is fixed to stereo at 44.1 kHz, so the input must be interleaved left/right frames
// at that rate.
constexpr int kChannels = 2;
constexpr long kRate = 44100;
constexpr int kStreamSerial = 0x546F6C76;  // any fixed value; a random one would change the bytes
// The number of frames handed to the encoder on each pass.
constexpr int kChunkFrames = 1024;

bool writePage(std::FILE* f, const ogg_page& page) {
    // A page counts as written only if its header and its body are both written in full.
    return std::fwrite(page.header, 1, page.header_len, f) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, page.body_len, f) == static_cast<size_t>(page.body_len);
}

}  // namespace

bool writeOggVorbis(const std::string& path, const std::vector<float>& interleaved, float quality,
                    const std::vector<std::string>& comments, std::string* error) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A nonzero return means the quality was rejected; at this point only vi has been initialised,
    // so only vi is cleared.
    if (vorbis_encode_init_vbr(&vi, kChannels, kRate, quality) != 0) {
        vorbis_info_clear(&vi);
        *error = "vorbis_encode_init_vbr refused the settings";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& c : comments) vorbis_comment_add(&vc, c.c_str());

    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_init(&os, kStreamSerial);

    std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    // If the file cannot be opened, ok skips all the writing below, but the encoder state is still
    // cleared.
    bool ok = f != nullptr;
    if (!ok) *error = "cannot create " + temp + ": " + std::strerror(errno);

    ogg_page page;
    ogg_packet packet;
    if (ok) {
        ogg_packet header, headerComments, headerCode;
        vorbis_analysis_headerout(&vd, &vc, &header, &headerComments, &headerCode);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &headerComments);
        ogg_stream_packetin(&os, &headerCode);
        // The headers end a page of their own, so audio starts on a fresh page.
        while (ok && ogg_stream_flush(&os, &page) != 0) ok = writePage(f, page);
    }

    // Integer division drops an odd trailing sample.
    size_t frames = interleaved.size() / kChannels;
    size_t done = 0;
    bool finished = false;
    // Each pass feeds up to 1024 frames, then drains every block and packet the encoder can give
    // before feeding more; the last pass signals the end of the input.
    while (ok && !finished) {
        if (done < frames) {
            int n = static_cast<int>(std::min<size_t>(kChunkFrames, frames - done));
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i) {
                // Splits the interleaved input into the encoder's per-channel buffers: frame k has
                // left at 2k and right at 2k + 1.
                buffer[0][i] = interleaved[2 * (done + i)];
                buffer[1][i] = interleaved[2 * (done + i) + 1];
            }
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);  // end of input: the encoder flushes and marks the last page
            finished = true;
        }
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            // pageout emits only full pages; the flush after the loop writes out whatever is left.
            while (ok && vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ok && ogg_stream_pageout(&os, &page) != 0) ok = writePage(f, page);
            }
        }
    }
    while (ok && ogg_stream_flush(&os, &page) != 0) ok = writePage(f, page);
    // A general message is set only when no more specific error was already recorded.
    if (f && !ok && error->empty()) *error = "write to " + temp + " failed";

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);

    // A close failure is reported only when nothing failed before it, so the first error is the
    // one kept.
    if (f && std::fclose(f) != 0 && ok) {
        ok = false;
        *error = "closing " + temp + " failed";
    }
    // The rename happens only after full success, so path receives a complete stream or is left
    // untouched.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        *error = "cannot rename " + temp + " to " + path;
    }
    // On any failure the temporary file is removed.
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace tools::assetgen
