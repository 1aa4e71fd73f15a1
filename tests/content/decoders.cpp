// vorbisfile, libjpeg and libpng readers for the content checks. The libraries' own error
// handlers would end the test program; these report instead.
#include "tests/content/decoders.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>
#include <vorbis/vorbisfile.h>

namespace content {

// Each output value is the mean of one frame's channels, divided by 32768 to bring 16-bit samples
// to about -1..1. A trailing partial frame is dropped by the integer division, and zero channels
// gives an empty vector instead of dividing by zero. For example, the stereo frame (16384, -16384)
// gives 0.0, and (32767, 32767) gives about 0.99997.
std::vector<float> Pcm::mono() const {
    std::vector<float> out(channels ? samples.size() / channels : 0);
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) sum += samples[i * channels + c];
        out[i] = sum / (32768.0f * channels);
    }
    return out;
}

bool decodeOgg(const std::string& path, Pcm* pcm, std::string* error) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        *error = path + " is not an Ogg Vorbis stream";
        return false;
    }
    // -1 asks for the current logical bitstream; rate and channels are taken from it once, before
    // any audio is read.
    vorbis_info* info = ov_info(&vf, -1);
    pcm->rate = static_cast<int>(info->rate);
    pcm->channels = info->channels;
    pcm->samples.clear();
    char buffer[8192];
    int section = 0;
    for (;;) {
        // The arguments 0, 2 and 1 ask for little-endian, 2-byte, signed samples, so the buffer
        // holds interleaved int16 values on a little-endian host. The result is bytes read, 0 at
        // the end and negative on error.
        long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
        if (n == 0) break;
        if (n < 0) {
            // ov_clear closes the file ov_fopen opened, so it runs on the error path as well as
            // after the loop.
            ov_clear(&vf);
            *error = path + ": decoding error " + std::to_string(n);
            return false;
        }
        const auto* s = reinterpret_cast<const int16_t*>(buffer);
        // n bytes are n/2 samples: a full 8192-byte read adds 4096 values, which is 2048 stereo
        // frames.
        pcm->samples.insert(pcm->samples.end(), s, s + n / 2);
    }
    ov_clear(&vf);
    return true;
}

namespace {

// base comes first so that cinfo->err, which points at base, can be cast back to the whole struct
// to reach jump.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's error_exit, which would end the program; it jumps back to the setjmp in
// decodeJpeg and never returns.
void jpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

}  // namespace

bool decodeJpeg(const std::string& path, Picture* out, std::string* error) {
    std::vector<uint8_t> bytes = readFile(path);
    if (bytes.empty()) {
        *error = "cannot read " + path;
        return false;
    }
    jpeg_decompress_struct cinfo;
    JpegError err;
    // The handler is set before jpeg_create_decompress, so errors from creation onward reach
    // jpegFail.
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = jpegFail;
    // Nonzero only after jpegFail's longjmp, which lands here from any later libjpeg call.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *error = path + " is not a decodable JPEG";
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Output components can differ once colour conversion applies; the stride below uses the
    // output count.
    out->components = cinfo.num_components;  // as stored, before any colour conversion
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    // For example, 640 × 3 gives 1920 bytes per row.
    int stride = out->width * cinfo.output_components;
    out->pixels.assign(static_cast<size_t>(stride) * out->height, 0);
    // libjpeg advances output_scanline after each read, so each row lands at its own offset in
    // pixels.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out->pixels[static_cast<size_t>(cinfo.output_scanline) * stride];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->hasAlphaChannel = false;
    return true;
}

bool decodePng(const std::string& path, Picture* out, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot open " + path;
        return false;
    }
    // With no error functions given, libpng longjmps to png_jmpbuf on error, which returns to the
    // setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp is reached only when both structs exist, so one cleanup path serves failed creation
    // and later decode errors.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        *error = path + " is not a decodable PNG";
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    int type = png_get_color_type(png, info);
    // With 8-bit samples and no palette, the channel count equals the bytes per pixel and no
    // transforms are needed.
    if (png_get_bit_depth(png, info) != 8 || (type & PNG_COLOR_MASK_PALETTE)) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        *error = path + ": expected 8-bit samples without a palette";
        return false;
    }
    out->width = static_cast<int>(png_get_image_width(png, info));
    out->height = static_cast<int>(png_get_image_height(png, info));
    out->components = png_get_channels(png, info);
    out->hasAlphaChannel = (type & PNG_COLOR_MASK_ALPHA) != 0;
    // For example, an 8-bit RGBA row 512 pixels wide has 2048 bytes.
    size_t stride = png_get_rowbytes(png, info);
    out->pixels.assign(stride * out->height, 0);
    std::vector<png_bytep> rows(out->height);
    // The row pointers point into one buffer, so png_read_image fills rows top to bottom with no
    // gaps.
    for (int y = 0; y < out->height; ++y) rows[y] = &out->pixels[y * stride];
    png_read_image(png, rows.data());
    // Reads the chunks after the image data, so errors there also reach the setjmp.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

// A missing or unreadable file gives an empty vector, and callers treat that as failure.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace content
