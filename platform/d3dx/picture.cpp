// Picture sizing shared by the decoders.
#include "platform/d3dx/picture.h"

#include <new>

#include "platform/d3dx/pixel_format.h"

namespace platform::d3dx {

// Each side is capped at 2^20, so the 64-bit product is at most 2^40 and cannot wrap. A zero on
// either side is refused.
bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// The rows are packed (pitch = width × bytes per texel) and zero-filled. Sizes and format are set
// only on success; a failed allocation leaves pixels empty.
bool allocatePicture(Picture& picture, UINT width, UINT height, D3DFORMAT format) {
    const FormatLayout* layout = findLayout(format);
    if (!layout || !pictureSizeAllowed(width, height)) return false;
    try {
        picture.pitch = size_t{width} * layout->bytesPerPixel;
        picture.pixels.assign(picture.pitch * height, 0);
    } catch (const std::bad_alloc&) {
        picture.pixels = {};
        return false;
    }
    picture.width = picture.imageWidth = width;
    picture.height = picture.imageHeight = height;
    picture.format = format;
    return true;
}

}  // namespace platform::d3dx
