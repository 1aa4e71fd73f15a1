/*
 * Builds small image files in memory, one function per format, each returning the whole file as
 * bytes. JPEG and PNG go through libjpeg and libpng writing to memory: libjpeg fills a buffer it
 * allocates, and libpng calls appendBytes, which adds to the returned vector. PPM, TGA and DDS
 * files are put together byte by byte from a header and the caller's payload, which is copied as
 * given. put16 and put32 write the little-endian TGA and DDS header fields, and crc32 wraps
 * zlib's. Both PNG writers turn libpng errors, caught through setjmp, into std::runtime_error.
 */
#include "tests/d3dx/image_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace fixtures {

Bytes jpeg(int width, int height, int components, const std::function<void(int, int, std::uint8_t*)>& texel,
           int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // errors must outlive info, because jpeg_std_error installs the library's default handlers in
    // it and info.err keeps pointing there.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates and grows the output buffer itself and stores its address and length
    // in out and size when compression finishes; the caller then owns the buffer, so it is
    // released with std::free below.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    // Any count other than 1 or 3 is written as CMYK; jpeg_set_defaults must come after this line,
    // since it reads in_color_space to choose the file's colour space.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row buffer serves every scanline; texel fills `components` bytes at offset x ×
    // components, so x = 2 in RGB writes bytes 6 to 8.
    Bytes row(static_cast<size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) texel(x, y, &row[static_cast<size_t>(x) * components]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the data into a vector before the library's buffer is freed.
    Bytes result(out, out + size);
    std::free(out);
    return result;
}

namespace {
// The io pointer is the Bytes vector registered by png_set_write_fn, so every chunk libpng emits
// is appended in the order written.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
void noFlush(png_structp) {}
}  // namespace

Bytes png(const PngLayout& layout) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on a write error; the write struct is destroyed before the exception
    // leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png fixture");
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Packs the flat palette into png_color triples; a trailing partial triple is dropped, so 7
    // bytes give 2 entries.
    for (size_t i = 0; i + 2 < layout.palette.size(); i += 3)
        palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    if (layout.greyOrColourKey) {
        png_color_16 key{};
        key.gray = layout.key[0];
        // key[0] goes into both grey and red, so one key serves grey and RGB pictures; libpng
        // writes only the fields the colour type uses.
        key.red = layout.key[0], key.green = layout.key[1], key.blue = layout.key[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // A gamma of 0 and an intent of -1 leave out the gAMA and sRGB chunks.
    if (layout.gamma > 0) png_set_gAMA(png, info, layout.gamma);
    if (layout.srgbIntent >= 0) png_set_sRGB(png, info, layout.srgbIntent);
    png_write_info(png, info);
    // Read after png_write_info because it follows from width, depth and colour type; samples must
    // hold height × rowBytes bytes.
    size_t rowBytes = png_get_rowbytes(png, info);
    // Returns 7 for Adam7 and 1 otherwise; each pass is fed the full rows, and libpng picks out
    // the pass's own pixels.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < layout.height; ++y)
            png_write_row(png, const_cast<png_bytep>(layout.samples.data() + static_cast<size_t>(y) * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes pngRows(int width, int height, int colourType, int bitDepth,
              const std::function<void(int, std::uint8_t*)>& fill) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png fixture");
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    // Level 1 with no filtering keeps large pictures quick to write.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Not cleared between rows, so fill must write every byte of each row.
    Bytes row(png_get_rowbytes(png, info));
    for (int y = 0; y < height; ++y) {
        fill(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes ppm(const char* magic, int width, int height, unsigned maxValue, const std::vector<unsigned>& samples) {
    std::string header = std::string(magic) + "\n# fixture\n" + std::to_string(width) + " " + std::to_string(height) +
                         "\n" + std::to_string(maxValue) + "\n";
    Bytes out(header.begin(), header.end());
    // P2 and P3 hold samples as text, P5 and P6 as bytes; magic must have at least two characters.
    bool text = magic[1] == '2' || magic[1] == '3';
    for (unsigned v : samples) {
        if (text) {
            // Each value is followed by a space, the last one included.
            std::string s = std::to_string(v) + " ";
            out.insert(out.end(), s.begin(), s.end());
        } else if (maxValue > 255) {
            // Above 255 each sample takes two bytes, high byte first: 2570 gives 0x0A, 0x0A.
            out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        } else {
            out.push_back(std::uint8_t(v));
        }
    }
    return out;
}

namespace {
// Low byte first: 0x1234 gives 0x34, 0x12.
void put16(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes& b, std::uint32_t v) {
    b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
}  // namespace

Bytes tga(const TgaLayout& t) {
    // Rounds bits up to whole bytes: 24 gives 3, 15 gives 2, 0 gives 0.
    unsigned entryBytes = (t.mapEntryBits + 7) / 8;
    // The map-type byte is 1 only when map bytes are given; with the fields below the header comes
    // to 18 bytes.
    Bytes out = {std::uint8_t(t.id.size()), std::uint8_t(t.map.empty() ? 0 : 1), std::uint8_t(t.imageType)};
    put16(out, unsigned(t.mapFirst));
    // The entry count is the map's byte length over the entry size; with no entry bits it is 0,
    // which avoids dividing by zero.
    put16(out, entryBytes ? unsigned(t.map.size() / entryBytes) : 0);
    out.push_back(std::uint8_t(t.mapEntryBits));
    // The X and Y origins.
    put16(out, 0), put16(out, 0);
    put16(out, unsigned(t.width)), put16(out, unsigned(t.height));
    out.push_back(std::uint8_t(t.depth));
    out.push_back(std::uint8_t(t.descriptor));
    // The ID, colour map and body follow the header in this order.
    out.insert(out.end(), t.id.begin(), t.id.end());
    out.insert(out.end(), t.map.begin(), t.map.end());
    out.insert(out.end(), t.body.begin(), t.body.end());
    return out;
}

Bytes dds(const DdsLayout& d) {
    Bytes out = {'D', 'D', 'S', ' '};
    // The header's size, 124 bytes after the four-byte magic.
    put32(out, 124);
    put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | (d.mipLevels ? 0x20000u : 0u));  // caps, height, width, format
    put32(out, std::uint32_t(d.height)), put32(out, std::uint32_t(d.width));
    put32(out, 0), put32(out, 0);  // pitch, depth
    put32(out, std::uint32_t(d.mipLevels));
    // Eleven reserved words.
    for (int i = 0; i < 11; ++i) put32(out, 0);
    // The pixel format block's size, 32 bytes.
    put32(out, 32);
    put32(out, d.pixelFlags);
    std::uint32_t code = d.codeNumber;
    // A code string takes precedence over codeNumber and must have four characters; the first
    // character goes into the lowest byte.
    if (d.code)
        code = std::uint32_t(std::uint8_t(d.code[0])) | std::uint32_t(std::uint8_t(d.code[1])) << 8 |
               std::uint32_t(std::uint8_t(d.code[2])) << 16 | std::uint32_t(std::uint8_t(d.code[3])) << 24;
    put32(out, code);
    put32(out, std::uint32_t(d.bitCount));
    // Red, green, blue and alpha masks complete the 32-byte pixel format.
    for (std::uint32_t m : d.masks) put32(out, m);
    put32(out, 0x1000 | (d.mipLevels ? 0x400008u : 0u));  // texture, mip map, complex
    // Three more caps words and a reserved word close the 124-byte header, and the data follows.
    for (int i = 0; i < 4; ++i) put32(out, 0);
    out.insert(out.end(), d.data.begin(), d.data.end());
    return out;
}

std::uint32_t crc32(const std::uint8_t* data, size_t size) {
    // zlib's crc32 started from 0, the initial value for a fresh checksum.
    return static_cast<std::uint32_t>(::crc32(0, data, static_cast<uInt>(size)));
}

}  // namespace fixtures
