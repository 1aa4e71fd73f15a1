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
// libpng's error handler would abort; ours jumps back here. No object with a destructor lives in
// the frame that calls setjmp.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "platform/d3dx/picture.h"
#include "platform/d3dx/pixel_format.h"

namespace d3dx {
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
    default:
        return D3DFMT_UNKNOWN;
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

}  // namespace

HRESULT decodePng(const std::uint8_t* data, size_t size, Picture& picture) {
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
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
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

}  // namespace d3dx
