// A decoded image file, and the decoders that make one.
//
// Each decoder takes the whole file and either declines it (S_FALSE: not its kind, try the next),
// or decodes it (S_OK) into rows of texels laid out as `format` in memory, or fails with a code
// (D3DXERR_INVALIDDATA for damaged data, E_FAIL for a kind of picture we cannot make a texture
// of, E_OUTOFMEMORY). A failing decoder leaves nothing allocated; it never prints or exits.
//
// Decoded formats are whole-channel ones only: L8, A8L8, L16, X8R8G8B8, A8R8G8B8, A16B16G16R16.
//
// A decoder that can make a large picture smaller as it reads (JPEG, PNG) asks `target` what
// texture the image will become and may hand back a smaller picture, never smaller than that
// texture; `imageWidth` × `imageHeight` stays the image's own size, which decides the texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3dx9.h"

namespace platform::d3dx {

struct Picture {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, `pitch` bytes each, no padding
    size_t pitch = 0;
    UINT imageWidth = 0;  // the file's own size, when the picture was reduced while decoding
    UINT imageHeight = 0;
    // Smaller levels the file brings (DDS), each half the size of the one before, same format.
    std::vector<Picture> lowerLevels;
};

// The texture size an image of the given size becomes (width, height).
struct TextureSize {
    UINT width, height;
};
using TextureSizeFor = std::function<TextureSize(UINT imageWidth, UINT imageHeight)>;

// Larger pictures held whole in memory are refused before any pixel memory is taken: a few header
// bytes can claim gigabytes. 32 M texels is 128 MB at four bytes (256 MB at eight), far above
// any texture a device offers; a side may be long as long as the total stays within it.
constexpr UINT kMaxPictureSide = 1u << 20;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 25;
// Pictures at most this large decode whole, as they always have; larger ones are reduced while
// decoding where the format can be read row by row (PNG) or at a reduced scale (JPEG).
constexpr UINT kWholeDecodeSide = 16384;
// Likewise for a PNG chunk's declared length (colour profiles and text are the large ones) and
// for how many ancillary chunks a file may bring.
constexpr std::size_t kMaxChunkBytes = std::size_t{8} << 20;
constexpr std::uint32_t kMaxAncillaryChunks = 1000;

// True when a width × height picture is within the limits (and not empty).
bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// Sizes `picture` for width × height texels of `format`; false when the memory is not there.
bool allocatePicture(Picture& picture, UINT width, UINT height, D3DFORMAT format);

HRESULT decodeBmp(const std::uint8_t* data, size_t size, Picture& picture);
HRESULT decodePpm(const std::uint8_t* data, size_t size, Picture& picture);
HRESULT decodeDds(const std::uint8_t* data, size_t size, Picture& picture);
HRESULT decodeJpeg(const std::uint8_t* data, size_t size, Picture& picture, const TextureSizeFor& target = {});
HRESULT decodePng(const std::uint8_t* data, size_t size, Picture& picture, const TextureSizeFor& target = {});
HRESULT decodeTga(const std::uint8_t* data, size_t size, Picture& picture);
HRESULT decodeDib(const std::uint8_t* data, size_t size, Picture& picture);

}  // namespace platform::d3dx
