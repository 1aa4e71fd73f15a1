/*
 * Backs the fuzzing device with textures kept as one malloc'd block per mip level, each exactly
 * width × height × texel bytes of its format. CreateTexture checks every request against the
 * format mask and caps last set by configure, and traps on any the caps rule out; otherwise it
 * hands out a MemoryTexture holding one reference. LockRect gives out a level's block directly,
 * with a pitch of width × texel bytes. Release frees every block when the count falls to zero.
 */
#include "fuzz/d3dx/memory_device.h"

#include "platform/d3dx/pixel_format.h"

#include <cstdlib>
#include <cstring>

namespace {

UINT texelBytes(D3DFORMAT format) {
    const platform::d3dx::FormatLayout* layout = platform::d3dx::findLayout(format);
    return layout ? layout->bytesPerPixel : 0;
}

bool isPowerOfTwo(UINT side) { return side && !(side & (side - 1)); }

class MemoryTexture final : public IDirect3DTexture9 {
public:
    MemoryTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, D3DFORMAT format)
        : device_(device), format_(format) {
        for (UINT i = 0; i < levels; ++i) {
            // Each level halves both sides, neither going below 1: 8 × 2 with four levels gives 8
            // × 2, 4 × 1, 2 × 1 and 1 × 1.
            Level level{width, height,
                        static_cast<std::uint8_t*>(std::malloc(size_t{width} * height * texelBytes(format)))};
            levels_.push_back(level);
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (!left) delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        *device = device_;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= levels_.size() || !desc) return D3DERR_INVALIDCALL;
        std::memset(desc, 0, sizeof *desc);
        desc->Format = format_;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Pool = D3DPOOL_MANAGED;
        desc->Width = levels_[level].width;
        desc->Height = levels_[level].height;
        return D3D_OK;
    }
    // Levels are reached only through LockRect; asking for a surface fails.
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* rect, const RECT* area, DWORD) override {
        // A sub-rectangle is refused, so the returned pointer is always the level's first texel.
        if (level >= levels_.size() || !rect || area) return D3DERR_INVALIDCALL;
        rect->pBits = levels_[level].bits;
        rect->Pitch = static_cast<INT>(levels_[level].width * texelBytes(format_));
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override { return level < levels_.size() ? D3D_OK : D3DERR_INVALIDCALL; }

private:
    // Private: the texture ends only through Release, when the last reference goes.
    ~MemoryTexture() override {
        for (Level& level : levels_) std::free(level.bits);
    }
    struct Level {
        UINT width, height;
        std::uint8_t* bits;
    };
    IDirect3DDevice9* device_;
    D3DFORMAT format_;
    std::vector<Level> levels_;
    // One: the reference CreateTexture hands to its caller.
    ULONG references_ = 1;
};

}  // namespace

MemoryDevice::MemoryDevice(UINT maxSide) : maxSide_(maxSide) {}

void MemoryDevice::configure(std::uint32_t formatMask, UINT maxSide, DWORD textureCaps, DWORD maxAspect) {
    formatMask_ = formatMask;
    maxSide_ = maxSide;
    textureCaps_ = textureCaps;
    maxAspect_ = maxAspect;
}

bool MemoryDevice::offers(D3DFORMAT format) const {
    const platform::d3dx::FormatLayout* layout = platform::d3dx::findLayout(format);
    // The layout's index in allLayouts() picks the mask bit; the seeds' mask 0x01E3 offers indices
    // 0, 1, 5, 6, 7 and 8.
    return layout && (formatMask_ >> (layout - platform::d3dx::allLayouts().data()) & 1);
}

HRESULT MemoryDevice::GetDirect3D(IDirect3D9** direct3d) {
    *direct3d = this;
    return D3D_OK;
}

HRESULT MemoryDevice::GetDeviceCaps(D3DCAPS9* caps) {
    std::memset(caps, 0, sizeof *caps);
    caps->MaxTextureWidth = caps->MaxTextureHeight = maxSide_;
    caps->TextureCaps = textureCaps_;
    caps->MaxTextureAspectRatio = maxAspect_;
    return D3D_OK;
}

HRESULT MemoryDevice::GetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
    std::memset(mode, 0, sizeof *mode);
    mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT MemoryDevice::CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE type, D3DFORMAT format) {
    // Usage and adapter format are ignored; only textures in an offered format pass.
    return type == D3DRTYPE_TEXTURE && offers(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT MemoryDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL,
                                    IDirect3DTexture9** texture, HANDLE*) {
    if (!texture || !width || !height || !levels) return D3DERR_INVALIDCALL;
    // What the caps rule out, the loader must not ask for.
    const bool pow2 = isPowerOfTwo(width) && isPowerOfTwo(height);
    // A POW2 device without NONPOW2CONDITIONAL takes powers of two only. Aspect is compared in 64
    // bits so the product cannot wrap: with maxAspect 4, 256 × 32 traps (256 > 32 × 4 = 128).
    if (width > maxSide_ || height > maxSide_ || !offers(format) ||
        ((textureCaps_ & D3DPTEXTURECAPS_POW2) && !(textureCaps_ & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && !pow2) ||
        ((textureCaps_ & D3DPTEXTURECAPS_SQUAREONLY) && width != height) ||
        (maxAspect_ && (width > std::uint64_t{height} * maxAspect_ || height > std::uint64_t{width} * maxAspect_)) ||
        (levels > 1 && !(textureCaps_ & D3DPTEXTURECAPS_MIPMAP)))
        __builtin_trap();
    *texture = new MemoryTexture(this, width, height, levels, format);
    return D3D_OK;
}
