// LockRect hands out the level's own texels (optionally a sub-rectangle); UnlockRect converts the
// level for sampling. A lock first finishes any queued drawing, which may still read the level.
#include "platform/soft/texture.h"

#include <new>

#include "platform/soft/device.h"
#include "platform/soft/pixel_formats.h"

namespace platform::soft {

// Counts halvings of the larger side until it reaches 1, plus the base level; for 256 × 64 that is
// 256, 128, …, 2, 1, so 9 levels, and 5 × 3 gives 3 (5, 2, 1).
UINT fullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT size = width > height ? width : height; size > 1; size >>= 1) ++levels;
    return levels;
}

// Only these two 32-bit layouts are read in place by the sampler; every other format needs the
// argb copy that UnlockRect refreshes.
bool sampledDirectly(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }
// The X byte of X8R8G8B8 carries no alpha, so 0xFF000000 is OR'd into each sample to make it
// opaque; A8R8G8B8 keeps its own alpha, so 0 is OR'd.
std::uint32_t sampledAlpha(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0; }

// Builds `levels` levels, each half the previous size and clamped at 1, with rows packed at width
// × bytes per texel. For example, 64 × 16 with 3 levels gives 64 × 16, 32 × 8 and 16 × 4. A failed
// allocation throws std::bad_alloc.
SoftTexture::SoftTexture(SoftDevice* device, std::uint32_t id, UINT width, UINT height, UINT levels, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool)
    : SoftResource(device, id), format_(format), pool_(pool), usage_(usage) {
    const int bpp = bytesPerTexel(format);
    // A new texture's texels are all zero: one converted texel stands for every one.
    const std::uint8_t zeroTexel[16] = {};  // the widest format's texel
    std::uint32_t zeroArgb = 0;
    // Converting one zero texel once gives the value the whole argb copy must start with, so the
    // copy matches the zeroed texels without converting every row.
    convertRowToArgb(format, zeroTexel, &zeroArgb, 1);
    levels_.resize(levels);
    int w = static_cast<int>(width), h = static_cast<int>(height);
    for (MipLevel& l : levels_) {
        l.width = w;
        l.height = h;
        l.pitch = w * bpp;
        const std::size_t bytes = static_cast<std::size_t>(l.pitch) * static_cast<std::size_t>(h);
        l.words = platform::allocateTexelWords(bytes, true);
        if (!l.words) throw std::bad_alloc();
        // Directly sampled formats keep argb empty; the sampler reads their words instead.
        if (!sampledDirectly(format))
            l.argb.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), zeroArgb);
        // Halving with clamping: a width of 5 goes to 2 and then to 1, and never to 0.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

// Takes over caller-prepared texels only while the level is locked and only when the pitch
// matches. The UnlockRect that must follow then rebuilds the argb copy from the new words.
bool SoftTexture::adoptLevel(UINT level, platform::TexelWords& texels, std::size_t pitch) {
    if (level >= levels_.size() || !texels) return false;
    MipLevel& l = levels_[level];
    if (!l.locked || pitch != static_cast<std::size_t>(l.pitch)) return false;
    l.words = std::move(texels);
    return true;
}

// False for a texture that is not a SoftTexture.
bool adoptSoftTextureLevel(IDirect3DTexture9* texture, UINT level, platform::TexelWords& texels, std::size_t pitch) {
    auto* soft = dynamic_cast<SoftTexture*>(texture);
    return soft && soft->adoptLevel(level, texels, pitch);
}

HRESULT SoftTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    const MipLevel& l = levels_[level];
    *desc = D3DSURFACE_DESC{format_,
                            D3DRTYPE_SURFACE,
                            usage_,
                            pool_,
                            D3DMULTISAMPLE_NONE,
                            0,
                            static_cast<UINT>(l.width),
                            static_cast<UINT>(l.height)};
    return D3D_OK;
}

// The out pointer is cleared before the level check, so a bad level leaves it null. Each call
// makes a new surface object.
HRESULT SoftTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    *surface = new SoftSurface(owner(), this, level);
    return D3D_OK;
}

HRESULT SoftTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    // Recorded before any check, so refused locks appear in the trace too; the third argument is 1
    // when a rectangle follows it and 0 when none does.
    owner()->trace().add("Texture.LockRect",
                         rect ? std::vector<std::uint32_t>{id(), level, 1u, static_cast<std::uint32_t>(rect->left),
                                                           static_cast<std::uint32_t>(rect->top),
                                                           static_cast<std::uint32_t>(rect->right),
                                                           static_cast<std::uint32_t>(rect->bottom), flags}
                              : std::vector<std::uint32_t>{id(), level, 0u, flags});
    if (!lockedRect || level >= levels_.size()) return D3DERR_INVALIDCALL;
    MipLevel& l = levels_[level];
    // A level cannot be locked twice; UnlockRect must come first.
    if (l.locked) return D3DERR_INVALIDCALL;
    int left = 0, top = 0;
    if (rect) {
        // The rectangle must be non-empty and lie inside the level, with right and bottom
        // exclusive.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->right > l.width || rect->bottom > l.height)
            return D3DERR_INVALIDCALL;
        left = rect->left;
        top = rect->top;
    }
    // Drawing that is still queued may read this level, so it is finished before the caller can
    // write to it.
    owner()->finishDrawing();
    l.locked = true;
    lockedRect->Pitch = l.pitch;
    // For a pitch of 256 with a 4-byte format and a rectangle at left 3, top 2, the pointer lands
    // 2 × 256 + 3 × 4 = 524 bytes into the level.
    lockedRect->pBits = l.bits() + static_cast<std::size_t>(top) * l.pitch +
                        static_cast<std::size_t>(left) * bytesPerTexel(format_);
    return D3D_OK;
}

HRESULT SoftTexture::UnlockRect(UINT level) {
    owner()->trace().add("Texture.UnlockRect", {id(), level});
    if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
    MipLevel& l = levels_[level];
    l.locked = false;
    if (sampledDirectly(format_)) return D3D_OK;
    // The whole level is converted, not only the locked rectangle; argb rows are packed at `width`
    // words.
    for (int y = 0; y < l.height; ++y)
        convertRowToArgb(format_, l.bits() + static_cast<std::size_t>(y) * l.pitch,
                         l.argb.data() + static_cast<std::size_t>(y) * l.width, l.width);
    return D3D_OK;
}

// The surface shares the texture's creation number, so its trace entries name the texture.
SoftSurface::SoftSurface(SoftDevice* device, SoftTexture* texture, UINT level)
    : SoftResource(device, texture->id()), texture_(texture), level_(level) {
    // Paired with the unbind in the destructor.
    texture_->bind();  // keeps the texels, not a reference the program would see
}

SoftSurface::~SoftSurface() { texture_->unbind(); }

HRESULT SoftSurface::GetDesc(D3DSURFACE_DESC* desc) { return texture_->GetLevelDesc(level_, desc); }

HRESULT SoftSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    return texture_->LockRect(level_, lockedRect, rect, flags);
}

HRESULT SoftSurface::UnlockRect() { return texture_->UnlockRect(level_); }

}  // namespace platform::soft
