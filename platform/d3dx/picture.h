// A decoded image file, and the decoders that make one.
//
// Each decoder takes the whole file and either declines it (S_FALSE: not its kind, try the next),
// or decodes it (S_OK) into rows of texels laid out as `format` in memory, or fails with a code
// (D3DXERR_INVALIDDATA for damaged data, E_FAIL for a kind of picture we cannot make a texture
// of, E_OUTOFMEMORY). A failing decoder leaves nothing allocated; it never prints or exits.
//
// Decoded formats are whole-channel ones only: L8, A8L8, L16, X8R8G8B8, A8R8G8B8, A16B16G16R16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx9.h"

namespace d3dx {

struct Picture {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, `pitch` bytes each, no padding
    size_t pitch = 0;
};

// Larger pictures are refused before any pixel memory is taken: a few header bytes can claim
// gigabytes. Far above any texture size a device offers.
constexpr UINT kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 25;
// Likewise for a PNG chunk's declared length (colour profiles and text are the large ones) and
// for how many ancillary chunks a file may bring.
constexpr std::size_t kMaxChunkBytes = std::size_t{8} << 20;
constexpr std::uint32_t kMaxAncillaryChunks = 1000;

// True when a width × height picture is within the limits (and not empty).
bool pictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// Sizes `picture` for width × height texels of `format`; false when the memory is not there.
bool allocatePicture(Picture& picture, UINT width, UINT height, D3DFORMAT format);

HRESULT decodeBmp(const std::uint8_t* data, size_t size, Picture& picture);
HRESULT decodeJpeg(const std::uint8_t* data, size_t size, Picture& picture);
HRESULT decodePng(const std::uint8_t* data, size_t size, Picture& picture);

}  // namespace d3dx
