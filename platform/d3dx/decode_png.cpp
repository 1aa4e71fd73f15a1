// PNG by libpng, with the texture format decided by colour type, depth and transparency:
//   grey <= 8 bits      L8            with a tRNS chunk: A8L8
//   grey 16 bits        L16           with a tRNS chunk: A8L8
//   RGB 8 bits          X8R8G8B8      with a tRNS chunk: A8R8G8B8
//   RGB 16 bits         X8R8G8B8      with a tRNS chunk: A16B16G16R16
//   palette             X8R8G8B8      A8R8G8B8 when an entry's tRNS alpha is below 255
//   grey + alpha        A8L8          (16 bits scaled to 8)
//   RGB + alpha         A8R8G8B8 at 8 bits, A16B16G16R16 at 16
// Samples below 8 bits are widened. With an sRGB chunk libpng's sRGB handling is on (the file's
// rendering intent); else with a gAMA chunk the samples go from the file's gamma to 2.2.
//
// A picture beyond what decodes whole (kWholeDecodeSide per side, kMaxPicturePixels) is read
// row by row into a box-filter accumulator that averages fx × fy blocks, the largest whole
// factors that still leave at least the texture's size; the resampler then makes the texture
// from that. Memory is the reduced picture (under twice the texture per side) and a few rows.
// Interlaced files need every pass before any row is final, so a large one is still refused.
//
// libpng's error handler would abort; ours jumps back here. No object with a destructor lives in
// the frame that calls setjmp.
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>

#include "platform/d3dx/picture.h"
#include "platform/d3dx/pixel_format.h"

namespace platform::d3dx {
namespace {

constexpr double kScreenGamma = 2.2;

struct MemorySource {
    const std::uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (count > source->size - source->offset) png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

bool paletteIsTranslucent(png_structp png, png_infop info) {
    png_bytep alphas = nullptr;
    int count = 0;
    if (!png_get_tRNS(png, info, &alphas, &count, nullptr) || !alphas) return false;
    for (int i = 0; i < count; ++i)
        if (alphas[i] != 255) return true;
    return false;
}

// Sets libpng's transformations for the picture's texture format and returns that format.
D3DFORMAT chooseTransforms(png_structp png, png_infop info) {
    int colourType = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS);

    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
            if (transparency) {
                png_set_tRNS_to_alpha(png);
                if (depth == 16) png_set_scale_16(png);
                return D3DFMT_A8L8;
            }
            if (depth == 16) {
                png_set_swap(png);
                return D3DFMT_L16;
            }
            return D3DFMT_L8;
        case PNG_COLOR_TYPE_RGB:
            if (transparency) {
                png_set_tRNS_to_alpha(png);
                if (depth == 16) {
                    png_set_swap(png);
                    return D3DFMT_A16B16G16R16;
                }
                png_set_bgr(png);
                return D3DFMT_A8R8G8B8;
            }
            if (depth == 16) png_set_scale_16(png);
            png_set_bgr(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            return D3DFMT_X8R8G8B8;
        case PNG_COLOR_TYPE_PALETTE: {
            // libpng expands a tRNS chunk into alpha whatever its values; an opaque one gives 255s,
            // and the filler covers palettes without one, so the texels are four bytes either way.
            bool translucent = paletteIsTranslucent(png, info);
            png_set_palette_to_rgb(png);
            if (transparency) png_set_tRNS_to_alpha(png);
            png_set_bgr(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            return translucent ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        }
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            if (depth == 16) png_set_scale_16(png);
            return D3DFMT_A8L8;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            if (depth == 16) {
                png_set_swap(png);
                return D3DFMT_A16B16G16R16;
            }
            png_set_bgr(png);
            return D3DFMT_A8R8G8B8;
        default: return D3DFMT_UNKNOWN;
    }
}

void setGamma(png_structp png, png_infop info) {
    int intent = 0;
    double fileGamma = 0;
    if (png_get_sRGB(png, info, &intent))
        png_set_sRGB(png, info, intent);
    else if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, kScreenGamma, fileGamma);
}

// Reads the remaining rows of a non-interlaced picture, averaging each fx × fy block into one
// texel of `picture` (already sized). Channels of `channelBytes` bytes are averaged as stored,
// rounded to nearest.
void readReduced(png_structp png, Picture& picture, UINT width, UINT height, UINT fx, UINT fy, unsigned texelBytes,
                 unsigned channelBytes, std::vector<std::uint8_t>& row, std::vector<std::uint64_t>& sums) {
    unsigned channels = texelBytes / channelBytes;
    UINT lastColumns = width - (picture.width - 1) * fx;
    for (UINT y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        const std::uint8_t* in = row.data();
        for (UINT x = 0; x < width; ++x) {
            std::uint64_t* sum = &sums[size_t{x / fx} * channels];
            for (unsigned c = 0; c < channels; ++c, in += channelBytes)
                sum[c] += channelBytes == 2 ? std::uint32_t(in[0] | in[1] << 8) : in[0];
        }
        bool lastRow = y + 1 == height;
        if ((y + 1) % fy != 0 && !lastRow) continue;
        UINT rows = (y % fy) + 1;
        std::uint8_t* out = picture.pixels.data() + size_t{y / fy} * picture.pitch;
        for (UINT x = 0; x < picture.width; ++x) {
            std::uint64_t count = std::uint64_t{x + 1 == picture.width ? lastColumns : fx} * rows;
            for (unsigned c = 0; c < channels; ++c, out += channelBytes) {
                std::uint64_t& sum = sums[size_t{x} * channels + c];
                std::uint64_t value = (sum + count / 2) / count;
                out[0] = static_cast<std::uint8_t>(value);
                if (channelBytes == 2) out[1] = static_cast<std::uint8_t>(value >> 8);
                sum = 0;
            }
        }
    }
}

// Working rows for a reduced read; owned outside the frame that calls setjmp.
struct Scratch {
    std::vector<std::uint8_t> row;
    std::vector<std::uint64_t> sums;
};

HRESULT decodeInto(const std::uint8_t* data, size_t size, Picture& picture, const TextureSizeFor& target,
                   Scratch& scratch) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return S_FALSE;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png) return E_OUTOFMEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return E_OUTOFMEMORY;
    }
    MemorySource source{data, size, 0};
    volatile HRESULT failure = D3DXERR_INVALIDDATA;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return failure;
    }
    png_set_read_fn(png, &source, readFromMemory);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);  // longer rows are not streamed either
    // libpng allocates a text or profile chunk's declared length before reading it, even past its
    // own size warning: a few bytes claiming 2 GB of text took that much memory. The picture needs
    // none of these chunks, so they are passed over unread; the rest stay under a size limit.
    static const png_byte unusedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unusedChunks, 6);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxAncillaryChunks);
    png_read_info(png, info);

    UINT width = png_get_image_width(png, info);
    UINT height = png_get_image_height(png, info);
    D3DFORMAT format = chooseTransforms(png, info);
    setGamma(png, info);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const FormatLayout* layout = findLayout(format);
    if (!layout || png_get_rowbytes(png, info) != size_t{width} * layout->bytesPerPixel) {
        png_destroy_read_struct(&png, &info, nullptr);
        return D3DXERR_INVALIDDATA;
    }
    bool whole =
        width <= kWholeDecodeSide && height <= kWholeDecodeSide && std::uint64_t{width} * height <= kMaxPicturePixels;
    if (!whole) {
        // Reduced while reading: the rows and sums below are the only memory besides the picture.
        HRESULT reduced = E_OUTOFMEMORY;
        if (target && passes == 1) {
            TextureSize texture = target(width, height);
            UINT fx = texture.width && width > texture.width ? width / texture.width : 1;
            UINT fy = texture.height && height > texture.height ? height / texture.height : 1;
            UINT reducedWidth = (width + fx - 1) / fx, reducedHeight = (height + fy - 1) / fy;
            if (allocatePicture(picture, reducedWidth, reducedHeight, format)) {
                try {
                    scratch.row.resize(png_get_rowbytes(png, info));
                    scratch.sums.resize(size_t{reducedWidth} * 4);
                    reduced = S_OK;
                } catch (const std::bad_alloc&) {}
            }
            if (reduced == S_OK) {
                unsigned channelBytes = wholeChannelBytes(*layout);
                readReduced(png, picture, width, height, fx, fy, layout->bytesPerPixel, channelBytes ? channelBytes : 1,
                            scratch.row, scratch.sums);
                picture.imageWidth = width;
                picture.imageHeight = height;
            }
        }
        png_destroy_read_struct(&png, &info, nullptr);
        if (FAILED(reduced)) picture = {};
        return reduced;
    }
    if (!allocatePicture(picture, width, height, format)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return E_OUTOFMEMORY;
    }
    // Row by row, pass by pass: interlaced passes fill in the rows already there. What follows
    // the image data is not read: a missing end chunk costs no picture.
    for (int pass = 0; pass < passes; ++pass)
        for (UINT y = 0; y < height; ++y) png_read_row(png, picture.pixels.data() + y * picture.pitch, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return S_OK;
}

}  // namespace

HRESULT decodePng(const std::uint8_t* data, size_t size, Picture& picture, const TextureSizeFor& target) {
    Scratch scratch;
    HRESULT result = decodeInto(data, size, picture, target, scratch);
    if (FAILED(result)) picture = {};
    return result;
}

}  // namespace platform::d3dx
