// A software device without a window (640 × 480 for drawing tests, small for the loader's);
// released at the end of the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/d3d9.h"
#include "platform/soft/soft_device_test_hooks.h"

namespace fixtures {

// Opens a device on the default adapter without a window, with software vertex processing, an
// X8R8G8B8 back buffer of the given size and a D24S8 depth-stencil made with it; the drawing tests
// pass 640 × 480, and the loader tests take the 64 × 64 default.
struct SoftDevice {
    explicit SoftDevice(UINT width = 64, UINT height = 64) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p;
        std::memset(&p, 0, sizeof p);
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        // A null IDirect3D9 or a failed CreateDevice both throw, so a SoftDevice that finishes
        // construction has a non-null d3d and a device for which CreateDevice reported success.
        if (!d3d || FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                             D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device)))
            throw std::runtime_error("no software device");
    }
    // The device is released before the IDirect3D9 object that created it.
    ~SoftDevice() {
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    // Copies are deleted because each copy would release the same two interfaces again in its
    // destructor.
    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// A texture reference released at the end of the test.
struct TextureRef {
    // Tests hand &texture to the loader as its out parameter; it stays null when a load fails,
    // which several tests check before the destructor runs.
    IDirect3DTexture9* texture = nullptr;
    TextureRef() = default;
    TextureRef(const TextureRef&) = delete;
    TextureRef& operator=(const TextureRef&) = delete;
    ~TextureRef() {
        if (texture) texture->Release();
    }
};

// The result of GetLevelDesc is not checked, so a failed call returns the zero-initialised
// description.
inline D3DSURFACE_DESC levelDesc(IDirect3DTexture9* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    return desc;
}

// A level's texel bytes, rows without padding.
inline std::vector<std::uint8_t> levelBytes(IDirect3DTexture9* texture, UINT level, UINT bytesPerTexel) {
    // Locks the level read-only and copies Width × bytesPerTexel bytes from each row; if the lock
    // fails, the vector comes back empty.
    D3DSURFACE_DESC desc = levelDesc(texture, level);
    D3DLOCKED_RECT rect{};
    std::vector<std::uint8_t> out;
    if (FAILED(texture->LockRect(level, &rect, nullptr, D3DLOCK_READONLY))) return out;
    // Example: a 1024-wide four-byte level gives 4096 bytes per row, whatever its Pitch is.
    size_t row = size_t{desc.Width} * bytesPerTexel;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by Pitch, which can be larger than the row, so any padding at the end
        // of a row is left out of the copy.
        auto* p = static_cast<const std::uint8_t*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch;
        out.insert(out.end(), p, p + row);
    }
    texture->UnlockRect(level);
    return out;
}

}  // namespace fixtures
