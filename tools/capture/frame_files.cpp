/*
 * Writes the capture's own files. Drawn 32-bit pixels become packed, upscaled RGB, which libpng
 * encodes as a PNG. PCM goes into a WAV: open() writes a header with zero sizes, append() counts
 * the bytes, and close() seeks back to rewrite the header with the total.
 */
#include "tools/capture/frame_files.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

void toRgb(const std::uint32_t* pixels, int width, int height, int pitchBytes, unsigned scale,
           std::vector<std::uint8_t>& rgb) {
    const size_t outWidth = static_cast<size_t>(width) * scale;
    // 640x480 at scale 2 gives 1280 columns and 960 rows, so 3,686,400 bytes.
    rgb.resize(outWidth * height * scale * 3);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped in bytes because a row's pitch can be more than width times four.
        const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                                 static_cast<size_t>(y) * pitchBytes);
        std::uint8_t* out = &rgb[static_cast<size_t>(y) * scale * outWidth * 3];
        std::uint8_t* o = out;
        for (int x = 0; x < width; ++x)
            for (unsigned s = 0; s < scale; ++s) {
                *o++ = static_cast<std::uint8_t>(row[x] >> 16);
                *o++ = static_cast<std::uint8_t>(row[x] >> 8);
                *o++ = static_cast<std::uint8_t>(row[x]);
            }
        // Each source row is expanded once and then copied into the next scale - 1 output rows.
        for (unsigned s = 1; s < scale; ++s) std::memcpy(out + s * outWidth * 3, out, outWidth * 3);
    }
}

namespace {
// The handler must not return, so it jumps back to the setjmp in writePng, which makes any libpng
// error a false result.
void pngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}
}  // namespace

bool writePng(const std::string& path, const std::uint8_t* rgb, int width, int height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // setjmp returns 0 on the first pass. After a longjmp it returns 1, the block is left with ok
    // still false, and the file is still closed below.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);  // trying all five per row costs more than it saves
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose flushes, so a write error that only shows up at close also returns false.
    return std::fclose(file) == 0 && ok;
}

namespace {

// Little-endian, lowest byte first, as RIFF stores its numbers.
void putLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void wavHeader(std::uint8_t header[44], std::uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts everything after its first 8 bytes: the other 36 header bytes plus the
    // data.
    putLe(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLe(header + 16, 16, 4);      // fmt chunk size
    putLe(header + 20, 1, 2);       // PCM
    putLe(header + 22, 2, 2);       // channels
    putLe(header + 24, 44100, 4);   // sample rate
    // 44100 samples times 2 channels times 2 bytes is 176400. The block align of 4 is one stereo
    // sample.
    putLe(header + 28, 176400, 4);  // bytes per second
    putLe(header + 32, 4, 2);       // block align
    putLe(header + 34, 16, 2);      // bits per sample
    std::memcpy(header + 36, "data", 4);
    putLe(header + 40, dataBytes, 4);
}

}  // namespace

bool WavWriter::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    std::uint8_t header[44];
    wavHeader(header, 0);
    return std::fwrite(header, 1, sizeof header, file_) == sizeof header;
}

bool WavWriter::append(const std::uint8_t* pcm, std::size_t bytes) {
    // The running count sets the sizes that close() writes into the header.
    dataBytes_ += bytes;
    return file_ && std::fwrite(pcm, 1, bytes, file_) == bytes;
}

bool WavWriter::close() {
    if (!file_) return false;
    // A RIFF file counts its sizes in 32 bits: over 4 GiB (6.7 hours) it cannot say its length.
    bool ok = dataBytes_ <= 0xFFFFFFFFull - 36;
    std::uint8_t header[44];
    wavHeader(header, static_cast<std::uint32_t>(dataBytes_));
    // Rewrites the header at offset 0 with the real sizes. The file is closed and forgotten even
    // when that fails.
    ok = ok && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}
