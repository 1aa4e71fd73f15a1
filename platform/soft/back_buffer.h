// The device's back buffer as a surface (GetBackBuffer). It can be locked only when the device
// was created with D3DPRESENTFLAG_LOCKABLE_BACKBUFFER; a lock finishes the queued drawing first
// and hands out the frame itself, X8R8G8B8 row by row.
#pragma once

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
};

}  // namespace platform::soft
