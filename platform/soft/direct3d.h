// The IDirect3D9 object: one adapter (the software device), its display mode, capabilities and
// the texture formats it accepts. Devices share their parent's capabilities, so a test that
// lowers them sees the change from both interfaces.
#pragma once

#include <vector>

#include "platform/d3d9.h"

namespace platform::soft {

class SoftDirect3D final : public IDirect3D9 {
public:
    SoftDirect3D();
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    D3DCAPS9 caps;
    std::vector<D3DFORMAT> textureFormats;
    bool textureFormatAccepted(D3DFORMAT format) const;

private:
    ULONG refs_ = 1;
};

D3DCAPS9 makeDefaultCaps();

}  // namespace platform::soft
