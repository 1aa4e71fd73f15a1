// D3DXCreateTextureFromFileInMemory(Ex): an image file in memory becomes a texture.
//
// Recognition is by content, in the order BMP, PPM, DDS, JPEG, PNG, TGA, DIB (the first kind that
// accepts the bytes decodes them). The texture's size, levels and format follow texture_rules.h,
// from the image's own size; level 0 is the picture resampled over the whole level (resample.h),
// converted to the texture's format where the device lacked the picture's own. Lower levels the
// file brings (DDS) are used while their sizes match the texture's; the rest come from
// D3DXFilterTexture. Every failure returns its code, leaves *texture null and releases
// whatever was made. createTextureFromDecoded (decode_ahead.h) goes the same way with the
// decoding, and where they fit the levels, done ahead.
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx/decode_ahead.h"
#include "platform/d3dx/picture.h"
#include "platform/d3dx/pixel_format.h"
#include "platform/d3dx/resample.h"
#include "platform/d3dx/texture_rules.h"
#include "platform/d3dx9.h"

HRESULT platform::d3dx::decodeImageFile(const std::uint8_t* data, size_t size, Picture& picture,
                                        const TextureSizeFor& target) {
    HRESULT result = S_FALSE;
    for (auto decode : {platform::d3dx::decodeBmp, platform::d3dx::decodePpm, platform::d3dx::decodeDds}) {
        result = decode(data, size, picture);
        if (result != S_FALSE) return result;
    }
    for (auto decode : {platform::d3dx::decodeJpeg, platform::d3dx::decodePng}) {
        result = decode(data, size, picture, target);
        if (result != S_FALSE) return result;
    }
    for (auto decode : {platform::d3dx::decodeTga, platform::d3dx::decodeDib}) {
        result = decode(data, size, picture);
        if (result != S_FALSE) return result;
    }
    return D3DXERR_INVALIDDATA;
}

namespace {

// The picture decoded ahead is the one decoding now would give when the decoder's every question
// gets the same answer from the device's caps: decoding depends on nothing else.
bool answersHold(const platform::d3dx::DecodedImage& ahead, const platform::d3dx::TextureSizeFor& target) {
    if (!ahead.usable || !target) return false;
    for (const platform::d3dx::DecodedImage::Question& question : ahead.questions) {
        platform::d3dx::TextureSize now = target(question.imageWidth, question.imageHeight);
        if (now.width != question.answer.width || now.height != question.answer.height) return false;
    }
    return true;
}

// Texels equal to the key (compared as A8R8G8B8) become transparent black; the picture becomes
// A8R8G8B8 so that it can hold the transparency.
void applyColorKey(platform::d3dx::Picture& picture, D3DCOLOR colorKey) {
    const platform::d3dx::FormatLayout* argb = platform::d3dx::findLayout(D3DFMT_A8R8G8B8);
    if (picture.format != D3DFMT_A8R8G8B8) {
        platform::d3dx::Picture keyed;
        if (!platform::d3dx::allocatePicture(keyed, picture.width, picture.height, D3DFMT_A8R8G8B8))
            throw std::bad_alloc();
        platform::d3dx::convertTexels(*platform::d3dx::findLayout(picture.format), picture.pixels.data(), picture.pitch,
                                      *argb, keyed.pixels.data(), keyed.pitch, picture.width, picture.height, false);
        picture = std::move(keyed);
    }
    for (size_t i = 0; i + 4 <= picture.pixels.size(); i += 4) {
        std::uint8_t* t = &picture.pixels[i];
        D3DCOLOR value = D3DCOLOR_ARGB(t[3], t[2], t[1], t[0]);
        if (value == colorKey) std::memset(t, 0, 4);
    }
}

// Asks the device's Direct3D object, against the current display mode, whether textures of a
// format can be made; without one to ask, only the wanted format is tried.
D3DFORMAT usableFormat(IDirect3DDevice9* device, D3DFORMAT wanted, DWORD usage) {
    IDirect3D9* direct3d = nullptr;
    if (FAILED(device->GetDirect3D(&direct3d)) || !direct3d) return wanted;
    D3DDISPLAYMODE mode{};
    if (FAILED(device->GetDisplayMode(0, &mode))) mode.Format = D3DFMT_X8R8G8B8;
    D3DFORMAT chosen = platform::d3dx::chooseTextureFormat(wanted, [&](D3DFORMAT format) {
        return SUCCEEDED(direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, usage,
                                                     D3DRTYPE_TEXTURE, format));
    });
    direct3d->Release();
    return chosen;
}

// Fills a level of `texture` from the picture, or copies `ready` (when given) into it when that is
// the level's size and the picture's format is the level's; *readyTaken says which.
HRESULT fillLevel(IDirect3DTexture9* texture, UINT level, const platform::d3dx::Picture& picture, DWORD filterKind,
                  bool dither, platform::d3dx::ReadyLevel* ready = nullptr, bool* readyTaken = nullptr) {
    if (readyTaken) *readyTaken = false;
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(level, &desc))) return D3DERR_INVALIDCALL;
    const platform::d3dx::FormatLayout* target = platform::d3dx::findLayout(desc.Format);
    const platform::d3dx::FormatLayout* source = platform::d3dx::findLayout(picture.format);
    if (!target || !source) return D3DERR_NOTAVAILABLE;

    // In the picture's format straight into the level, or through a buffer and a conversion.
    std::vector<std::uint8_t> buffer;
    size_t bufferPitch = size_t{desc.Width} * source->bytesPerPixel;
    try {
        if (desc.Format != picture.format) buffer.resize(bufferPitch * desc.Height);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    if (ready && (!buffer.empty() || ready->width != desc.Width || ready->height != desc.Height)) ready = nullptr;

    D3DLOCKED_RECT rect{};
    if (FAILED(texture->LockRect(level, &rect, nullptr, 0))) return D3DERR_INVALIDCALL;
    bool ok;
    if (ready) {
        platform::d3dx::placeReadyLevel(texture, level, *ready, rect, source->bytesPerPixel);
        ok = true;
        if (readyTaken) *readyTaken = true;
    } else if (buffer.empty()) {
        ok = platform::d3dx::resamplePicture(picture, filterKind, static_cast<std::uint8_t*>(rect.pBits),
                                             static_cast<size_t>(rect.Pitch), desc.Width, desc.Height);
    } else {
        ok = platform::d3dx::resamplePicture(picture, filterKind, buffer.data(), bufferPitch, desc.Width, desc.Height);
        if (ok)
            platform::d3dx::convertTexels(*source, buffer.data(), bufferPitch, *target,
                                          static_cast<std::uint8_t*>(rect.pBits), static_cast<size_t>(rect.Pitch),
                                          desc.Width, desc.Height, dither);
    }
    texture->UnlockRect(level);
    return ok ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT createTexture(IDirect3DDevice9* device, const std::uint8_t* data, size_t size, UINT width, UINT height,
                      UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                      D3DCOLOR colorKey, IDirect3DTexture9** result, platform::d3dx::DecodedImage* ahead) {
    if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;
    DWORD filterKind = filter & 0xFF;
    if (filterKind < D3DX_FILTER_NONE || filterKind > D3DX_FILTER_BOX) return D3DERR_INVALIDCALL;

    D3DCAPS9 caps{};
    if (HRESULT got = device->GetDeviceCaps(&caps); FAILED(got)) return got;
    // Decoders may reduce a large picture towards the texture's size; not when it is to be copied
    // unscaled (filter NONE), where the texels must stay the file's own.
    platform::d3dx::TextureSizeFor target;
    if (filterKind != D3DX_FILTER_NONE)
        target = [&](UINT imageWidth, UINT imageHeight) {
            platform::d3dx::TextureShape shape =
                platform::d3dx::chooseTextureShape(imageWidth, imageHeight, width, height, mipLevels, caps);
            return platform::d3dx::TextureSize{shape.width, shape.height};
        };
    platform::d3dx::Picture picture;
    HRESULT decoded;
    platform::d3dx::ReadyLevels* readyLevels = nullptr;
    if (ahead && answersHold(*ahead, target)) {
        picture = std::move(ahead->picture);
        decoded = ahead->result;
        ahead->usable = false;  // taken
        if (!colorKey) readyLevels = &ahead->ready;
    } else {
        decoded = platform::d3dx::decodeImageFile(data, size, picture, target);
    }
    if (FAILED(decoded)) return decoded;
    if (colorKey) {
        picture.lowerLevels.clear();
        applyColorKey(picture, colorKey);
    }

    platform::d3dx::TextureShape shape =
        platform::d3dx::chooseTextureShape(picture.imageWidth, picture.imageHeight, width, height, mipLevels, caps);
    D3DFORMAT chosen = usableFormat(device, format == D3DFMT_UNKNOWN ? picture.format : format, usage);
    if (chosen == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;

    IDirect3DTexture9* texture = nullptr;
    HRESULT made =
        device->CreateTexture(shape.width, shape.height, shape.levels, usage, chosen, pool, &texture, nullptr);
    if (FAILED(made) || !texture) return FAILED(made) ? made : E_FAIL;

    // Levels made ahead serve a texture of exactly their size, level count and format, made from a
    // picture taken from the same decoding.
    platform::d3dx::ReadyLevels* ready = nullptr;
    if (readyLevels && !readyLevels->levels.empty() && readyLevels->format == chosen &&
        readyLevels->format == picture.format && readyLevels->filterKind == filterKind &&
        readyLevels->levels.size() == shape.levels)
        ready = readyLevels;
    bool readyTaken = false;
    HRESULT filled = fillLevel(texture, 0, picture, filterKind, filter & D3DX_FILTER_DITHER,
                               ready ? &ready->levels[0] : nullptr, &readyTaken);
    if (!readyTaken) ready = nullptr;
    // The file's own lower levels, while each matches the texture's level in size.
    UINT filledLevels = 1;
    if (picture.width == shape.width && picture.height == shape.height) {
        for (const platform::d3dx::Picture& level : picture.lowerLevels) {
            D3DSURFACE_DESC desc{};
            if (FAILED(filled) || filledLevels >= texture->GetLevelCount() ||
                FAILED(texture->GetLevelDesc(filledLevels, &desc)) || desc.Width != level.width ||
                desc.Height != level.height)
                break;
            filled = fillLevel(texture, filledLevels++, level, D3DX_FILTER_NONE, filter & D3DX_FILTER_DITHER);
        }
    }
    if (SUCCEEDED(filled) && texture->GetLevelCount() > filledLevels && mipFilter != D3DX_FILTER_NONE)
        filled = platform::d3dx::filterTexture(texture, filledLevels - 1, mipFilter, ready);
    if (FAILED(filled)) {
        texture->Release();
        return filled;
    }
    *result = texture;
    return D3D_OK;
}

HRESULT createFromMemory(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize, UINT width, UINT height,
                         UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                         D3DCOLOR colorKey, IDirect3DTexture9** texture, platform::d3dx::DecodedImage* ahead) {
    if (texture) *texture = nullptr;
    if (!device || !srcData || srcDataSize == 0 || !texture) return D3DERR_INVALIDCALL;
    try {
        return createTexture(device, static_cast<const std::uint8_t*>(srcData), srcDataSize, width, height, mipLevels,
                             usage, format, pool, filter, mipFilter, colorKey, texture, ahead);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO*,
                                            PALETTEENTRY*, IDirect3DTexture9** texture) {
    return createFromMemory(device, srcData, srcDataSize, width, height, mipLevels, usage, format, pool, filter,
                            mipFilter, colorKey, texture, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize,
                                          IDirect3DTexture9** texture) {
    return D3DXCreateTextureFromFileInMemoryEx(device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               nullptr, nullptr, texture);
}

// The same arguments as the call above.
HRESULT platform::d3dx::createTextureFromDecoded(IDirect3DDevice9* device, LPCVOID srcData, UINT srcDataSize,
                                                 DecodedImage& decoded, IDirect3DTexture9** texture) {
    return createFromMemory(device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, texture, &decoded);
}
