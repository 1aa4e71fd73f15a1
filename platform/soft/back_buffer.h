// The device's back buffer as a surface (GetBackBuffer). It can be locked only when the device
// was created with D3DPRESENTFLAG_LOCKABLE_BACKBUFFER; a lock finishes the queued drawing first
// and hands out the frame, X8R8G8B8 row by row, at the back buffer's size whatever the drawing
// size. Drawn at that size, it is the frame itself. Drawn at another, it is a copy brought to the
// back buffer's size (each pixel the mean of the drawn pixels whose centres lie in its area), and
// an unlock that may have written puts every pixel the program changed back over its area of the
// drawing; the pixels it left alone keep their full-size detail.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/soft/resource.h"

namespace platform::soft {

class SoftBackBuffer final : public SoftResource<IDirect3DSurface9> {
public:
    SoftBackBuffer(SoftDevice* device, std::uint32_t id) : SoftResource(device, id) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

private:
    const char* releaseName() const override { return "BackBuffer.Release"; }
    const char* addRefName() const override { return "BackBuffer.AddRef"; }
    bool locked_ = false;
    bool readOnly_ = false;
    std::vector<std::uint32_t> copy_, original_;  // the back-buffer-size copy while locked
};

}  // namespace platform::soft
