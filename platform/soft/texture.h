// Textures with their mip chains, and the surfaces that show one level of a texture.
//
// Each level keeps the texels in the texture's own format (what LockRect hands out) and an
// A8R8G8B8 copy that the sampler reads, refreshed when the level is unlocked.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/soft/resource.h"

namespace platform::soft {

struct MipLevel {
    int width = 0, height = 0;
    int pitch = 0;                    // bytes per row of `bits`
    std::vector<std::uint8_t> bits;   // the format's own texels
    std::vector<std::uint32_t> argb;  // width × height, what sampling reads
    bool locked = false;
};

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
