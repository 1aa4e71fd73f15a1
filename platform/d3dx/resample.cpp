// Resampling with stb_image_resize (its triangle and box kernels), nearest and unscaled by hand.
#include "platform/d3dx/resample.h"

#include <cstring>

#include "platform/d3dx/pixel_format.h"
#include "platform/d3dx/triangle_resample.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace platform::d3dx {
namespace {

// Copies the picture's top-left corner without scaling: each row takes at most width texels, only
// the first picture.height rows are taken, and whatever the picture does not cover within width ×
// height is zeroed.
void copyUnscaled(const Picture& picture, unsigned texelBytes, std::uint8_t* target, size_t targetPitch, UINT width,
                  UINT height) {
    size_t rowBytes = size_t{width} * texelBytes;
    // Clamped to the narrower width: a 100-texel picture in a 128-texel row copies 100 texels and
    // clears the other 28.
    size_t copied = size_t{picture.width < width ? picture.width : width} * texelBytes;
    for (UINT y = 0; y < height; ++y) {
        std::uint8_t* out = target + y * targetPitch;
        if (y < picture.height) {
            std::memcpy(out, picture.pixels.data() + y * picture.pitch, copied);
            std::memset(out + copied, 0, rowBytes - copied);
        } else {
            std::memset(out, 0, rowBytes);
        }
    }
}

// Point sampling: each target texel copies, whole and unblended, the source texel under its
// centre.
void copyNearest(const Picture& picture, unsigned texelBytes, std::uint8_t* target, size_t targetPitch, UINT width,
                 UINT height) {
    for (UINT y = 0; y < height; ++y) {
        // Texel centres map to texel centres: (y + 0.5) * ph / h, rounded down.
        size_t sy = (2 * std::uint64_t{y} + 1) * picture.height / (2 * std::uint64_t{height});
        const std::uint8_t* in = picture.pixels.data() + sy * picture.pitch;
        std::uint8_t* out = target + y * targetPitch;
        for (UINT x = 0; x < width; ++x) {
            // For x < width, (2x + 1) * pw / (2 * width) stays below pw, so sx is a valid column;
            // with pw 3 and width 2, x 0 and 1 take columns 0 and 2.
            size_t sx = (2 * std::uint64_t{x} + 1) * picture.width / (2 * std::uint64_t{width});
            std::memcpy(out + size_t{x} * texelBytes, in + sx * texelBytes, texelBytes);
        }
    }
}

}  // namespace

bool resamplePicture(const Picture& picture, DWORD filterKind, std::uint8_t* target, size_t targetPitch, UINT width,
                     UINT height) {
    // Fails when the format has no layout or wholeChannelBytes gives 0 for it.
    const FormatLayout* layout = findLayout(picture.format);
    unsigned channelBytes = layout ? wholeChannelBytes(*layout) : 0;
    if (!channelBytes) return false;
    unsigned texelBytes = layout->bytesPerPixel;

    stbir_filter kernel;
    switch (filterKind) {
        // NONE copies unscaled whatever the sizes; POINT returns before the size check, since at
        // equal sizes its centre mapping gives each texel back.
        case D3DX_FILTER_NONE: copyUnscaled(picture, texelBytes, target, targetPitch, width, height); return true;
        case D3DX_FILTER_POINT: copyNearest(picture, texelBytes, target, targetPitch, width, height); return true;
        case D3DX_FILTER_LINEAR:
        case D3DX_FILTER_TRIANGLE: kernel = STBIR_FILTER_TRIANGLE; break;
        case D3DX_FILTER_BOX: kernel = STBIR_FILTER_BOX; break;
        default: return false;
    }
    // Same size under a filtering kernel: a straight copy instead of a kernel pass.
    if (picture.width == width && picture.height == height) {
        copyUnscaled(picture, texelBytes, target, targetPitch, width, height);
        return true;
    }

    // A 4-byte texel of 1-byte channels gives 4 channels; an 8-byte texel of 2-byte channels also
    // gives 4.
    int channels = static_cast<int>(texelBytes / channelBytes);
    int w = static_cast<int>(width), h = static_cast<int>(height);
    int pw = static_cast<int>(picture.width), ph = static_cast<int>(picture.height);
    // 8-bit channels under the triangle kernel (every JPEG, most PNGs): our fixed-point pass,
    // several times faster than the library's float one and within one step of it.
    if (channelBytes == 1 && kernel == STBIR_FILTER_TRIANGLE && channels <= 4)
        return resampleTriangle8(picture.pixels.data(), pw, ph, picture.pitch, target, w, h, targetPitch, channels);
    // 8-bit channels under the box kernel, or more than four under the triangle, go to the library
    // with no alpha channel and a linear colour space, so each channel is filtered on its stored
    // value.
    if (channelBytes == 1)
        return stbir_resize_uint8_generic(picture.pixels.data(), pw, ph, static_cast<int>(picture.pitch), target, w, h,
                                          static_cast<int>(targetPitch), channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                                          STBIR_EDGE_CLAMP, kernel, STBIR_COLORSPACE_LINEAR, nullptr);
    // Any other channel width is handed over as 16-bit channels.
    return stbir_resize_uint16_generic(reinterpret_cast<const stbir_uint16*>(picture.pixels.data()), pw, ph,
                                       static_cast<int>(picture.pitch), reinterpret_cast<stbir_uint16*>(target), w, h,
                                       static_cast<int>(targetPitch), channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                                       STBIR_EDGE_CLAMP, kernel, STBIR_COLORSPACE_LINEAR, nullptr);
}

}  // namespace platform::d3dx
