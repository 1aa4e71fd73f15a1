// D3DXCreateTextureFromFileInMemory in two halves, so that the decoding can run on another thread
// while the device's thread does other work.
//
// decodeAhead decodes an image file without any device: any thread, any number at once.
// createTextureFromDecoded(device, data, size, decoded, texture) is then, on the device's thread,
// D3DXCreateTextureFromFileInMemory(device, data, size, texture) call for call and bit for bit:
// the same device calls in the same order, the same texture, the same result. It takes the
// decoded picture when that is the one the call would have decoded, and decodes the file again
// otherwise. A decoder may ask what texture the image becomes (JPEG and PNG reduce a picture
// larger than its texture); without a device decodeAhead answers from caps typical of a device
// (4096 texels a side, no aspect limit, mipmaps), and the picture is taken only when the device's
// own caps give every answer the same.
//
// decodeAhead also makes the texture's levels for the texture those caps give, in the picture's
// own format: level 0 resampled, the rest filtered down as D3DXFilterTexture would. The creation
// copies them into its texture, through the same locks, when the device made that very texture
// (size, level count, format); otherwise it resamples and filters as always.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/picture.h"
#include "platform/level_handover.h"
#include "platform/d3dx9.h"

namespace platform::d3dx {

// A texture level's texels, rows `pitch` bytes apart, in a block a device may take whole
// (level_handover.h).
struct ReadyLevel {
    UINT width = 0, height = 0;
    size_t pitch = 0;
    platform::TexelWords texels;
    std::uint8_t* bytes() const { return reinterpret_cast<std::uint8_t*>(texels.get()); }

    ReadyLevel() = default;
    ReadyLevel(ReadyLevel&&) = default;
    ReadyLevel& operator=(ReadyLevel&&) = default;
    // A copy has a block of its own, or none when the memory is not there.
    ReadyLevel(const ReadyLevel& other);
    ReadyLevel& operator=(const ReadyLevel& other);
};

// Every level of a texture made ahead: level 0 from the picture with filter kind `filterKind`,
// each further one from the one above with `mipKind`, all in `format`.
struct ReadyLevels {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD filterKind = 0;
    DWORD mipKind = 0;
    std::vector<ReadyLevel> levels;  // empty: none made
};

struct DecodedImage {
    // What the decoder asked (the image's size) and what it was told (the texture's size).
    struct Question {
        UINT imageWidth, imageHeight;
        TextureSize answer;
    };
    HRESULT result = E_FAIL;
    Picture picture;
    std::vector<Question> questions;
    bool usable = false;  // false: decode again (out of memory here, or not decoded at all)
    ReadyLevels ready;
};

DecodedImage decodeAhead(const void* data, size_t size);

HRESULT createTextureFromDecoded(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize, DecodedImage& decoded,
                                 IDirect3DTexture9** texture);

// What the loader's files share for this.
//
// Level `to` made from level `from` (same format, layout given) by filter kind `kind`, exactly as
// D3DXFilterTexture makes a level from the one above.
void filterLevelTexels(const ReadyLevel& from, ReadyLevel& to, D3DFORMAT format, DWORD kind);
// D3DXFilterTexture, taking the levels from `ready` (when not null) while each matches the
// texture's in size, and its format and mip filter kind are the texture's and the call's.
// The levels it takes are left empty.
HRESULT filterTexture(IDirect3DBaseTexture9* baseTexture, UINT srcLevel, DWORD filter, ReadyLevels* ready);
// Puts a level made ahead into `level` of `texture`, locked whole at `rect` and of the same size
// and format: the device takes the block where it can (`level` is left empty and rect.pBits
// points into the block), and the rows are copied otherwise.
void placeReadyLevel(IDirect3DTexture9* texture, UINT level, ReadyLevel& ready, D3DLOCKED_RECT& rect,
                     unsigned bytesPerPixel);
// The decoders in their order of recognition (texture_from_file.cpp): what a texture's creation
// decodes.
HRESULT decodeImageFile(const std::uint8_t* data, size_t size, Picture& picture, const TextureSizeFor& target);

}  // namespace platform::d3dx
