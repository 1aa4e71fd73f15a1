// Textures with their mip chains, and the surfaces that show one level of a texture.
//
// Each level keeps the texels in the texture's own format (what LockRect hands out). The sampler
// reads 32-bit ARGB and XRGB levels straight from them (XRGB with its alpha taken as 255); other
// formats keep an A8R8G8B8 copy, refreshed when the level is unlocked. A texture's memory is
// written for the first time when it is filled: new memory costs far more to touch than to copy
// into, so it is neither zeroed twice nor held twice.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/level_handover.h"
#include "platform/soft/resource.h"

namespace platform::soft {

struct MipLevel {
    int width = 0, height = 0;
    int pitch = 0;  // bytes per row of bits()
    // The format's own texels in whole words (so that a 32-bit level can be sampled from them),
    // zeroed by calloc, which leaves pages fresh from the system as they are.
    platform::TexelWords words;
    std::vector<std::uint32_t> argb;  // width × height, for formats sampled through a copy
    bool locked = false;

    std::uint8_t* bits() const { return reinterpret_cast<std::uint8_t*>(words.get()); }
};

// The device's adopter of levels made ahead: registered when a device is made.
bool adoptSoftTextureLevel(IDirect3DTexture9* texture, UINT level, platform::TexelWords& texels, std::size_t pitch);

// Whether the sampler reads a format's texels as they are (sampledAlpha: OR'd into each sample).
bool sampledDirectly(D3DFORMAT format);
std::uint32_t sampledAlpha(D3DFORMAT format);

// Levels in a full chain for a base size: down to 1 × 1.
UINT fullChainLength(UINT width, UINT height);

class SoftTexture final : public SoftResource<IDirect3DTexture9> {
public:
    SoftTexture(SoftDevice* device, std::uint32_t id, UINT width, UINT height, UINT levels, DWORD usage,
                D3DFORMAT format, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    int levelCount() const { return static_cast<int>(levels_.size()); }
    const MipLevel& level(int i) const { return levels_[static_cast<std::size_t>(i)]; }
    D3DFORMAT format() const { return format_; }
    // The adopter (level_handover.h) for this device's textures.
    bool adoptLevel(UINT level, platform::TexelWords& texels, std::size_t pitch);

private:
    const char* releaseName() const override { return "Texture.Release"; }
    const char* addRefName() const override { return "Texture.AddRef"; }
    std::vector<MipLevel> levels_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    DWORD usage_;
};

// One level of a texture. Keeps the texture's storage alive while it lives.
class SoftSurface final : public SoftResource<IDirect3DSurface9> {
public:
    SoftSurface(SoftDevice* device, SoftTexture* texture, UINT level);
    ~SoftSurface() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

private:
    const char* releaseName() const override { return "Surface.Release"; }
    const char* addRefName() const override { return "Surface.AddRef"; }
    SoftTexture* texture_;
    UINT level_;
};

}  // namespace platform::soft
