// decodeAhead: an image file decoded without a device, every question the decoder asked kept
// with the answer it was given, for createTextureFromDecoded to check against the device's caps.
#include "platform/d3dx/decode_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/d3dx/pixel_format.h"
#include "platform/d3dx/resample.h"
#include "platform/d3dx/texture_rules.h"

namespace platform::d3dx {
namespace {

// A device of the kind the demo meets: photographs within 4096 texels decode whole either way.
D3DCAPS9 typicalCaps() {
    D3DCAPS9 caps{};
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    return caps;
}

// The levels of the texture `caps` give the picture, made as the creation makes them by default:
// level 0 with the triangle filter, the rest with the box filter. None when the picture brings
// levels of its own (DDS) or memory runs short.
void makeLevels(const Picture& picture, const D3DCAPS9& caps, ReadyLevels& ready) {
    const FormatLayout* layout = findLayout(picture.format);
    if (!layout || !picture.lowerLevels.empty()) return;
    TextureShape shape =
        chooseTextureShape(picture.imageWidth, picture.imageHeight, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, caps);
    ready.format = picture.format;
    ready.filterKind = D3DX_FILTER_TRIANGLE;
    ready.mipKind = D3DX_FILTER_BOX;
    ready.levels.resize(shape.levels);
    for (UINT i = 0; i < shape.levels; ++i) {
        ReadyLevel& level = ready.levels[i];
        level.width = std::max(1u, shape.width >> i);
        level.height = std::max(1u, shape.height >> i);
        level.pitch = size_t{level.width} * layout->bytesPerPixel;
        level.texels = platform::allocateTexelWords(level.pitch * level.height, false);
        if (!level.texels) {
            ready.levels.clear();
            return;
        }
        if (i > 0) {
            filterLevelTexels(ready.levels[i - 1], level, ready.format, ready.mipKind);
        } else if (!resamplePicture(picture, ready.filterKind, level.bytes(), level.pitch, level.width,
                                    level.height)) {
            ready.levels.clear();
            return;
        }
    }
}

}  // namespace

ReadyLevel::ReadyLevel(const ReadyLevel& other) : width(other.width), height(other.height), pitch(other.pitch) {
    if (!other.texels) return;
    texels = platform::allocateTexelWords(pitch * height, false);
    if (texels) std::memcpy(bytes(), other.bytes(), pitch * height);
}

ReadyLevel& ReadyLevel::operator=(const ReadyLevel& other) {
    if (this != &other) *this = ReadyLevel(other);
    return *this;
}

void placeReadyLevel(IDirect3DTexture9* texture, UINT level, ReadyLevel& ready, D3DLOCKED_RECT& rect,
                     unsigned bytesPerPixel) {
    std::uint8_t* const block = ready.bytes();
    const platform::LevelAdopter adopt = platform::registeredLevelAdopter.load();
    if (adopt && static_cast<size_t>(rect.Pitch) == ready.pitch && adopt(texture, level, ready.texels, ready.pitch)) {
        rect.pBits = block;
        return;
    }
    const size_t rowBytes = size_t{ready.width} * bytesPerPixel;
    for (UINT y = 0; y < ready.height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(rect.pBits) + static_cast<std::ptrdiff_t>(y) * rect.Pitch,
                    block + y * ready.pitch, rowBytes);
}

DecodedImage decodeAhead(const void* data, size_t size) {
    DecodedImage decoded;
    if (!data || size == 0) return decoded;  // refused before any decoding
    try {
        const D3DCAPS9 caps = typicalCaps();
        // The texture D3DXCreateTextureFromFileInMemory asks for: default size and levels.
        const TextureSizeFor target = [&](UINT imageWidth, UINT imageHeight) {
            TextureShape shape =
                chooseTextureShape(imageWidth, imageHeight, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, caps);
            TextureSize answer{shape.width, shape.height};
            decoded.questions.push_back({imageWidth, imageHeight, answer});
            return answer;
        };
        decoded.result = decodeImageFile(static_cast<const std::uint8_t*>(data), size, decoded.picture, target);
        // Memory may be there later, on the device's thread.
        decoded.usable = decoded.result != E_OUTOFMEMORY;
        if (decoded.result == S_OK) makeLevels(decoded.picture, caps, decoded.ready);
    } catch (const std::bad_alloc&) {
        decoded.picture = {};
        decoded.questions.clear();
        decoded.usable = false;
        decoded.ready = {};
    }
    return decoded;
}

}  // namespace platform::d3dx
