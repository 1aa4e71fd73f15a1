// Direct3DCreate9 and device creation. One adapter; a HAL device of any vertex-processing kind;
// the back buffer is X8R8G8B8 (A8R8G8B8 is taken as the same), the automatic depth buffer D24S8.
#include "platform/soft/direct3d.h"

#include "platform/soft/device.h"

namespace platform::soft {

SoftDirect3D::SoftDirect3D()
    : caps(makeDefaultCaps()), textureFormats{D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_L16,
                                              D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A16B16G16R16} {}

ULONG SoftDirect3D::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT SoftDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (!mode || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    // The picture is always 640 × 480 X8R8G8B8, scaled by the window backend; that is the mode
    // the program sees whatever the desktop is.
    *mode = D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT SoftDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!p || adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;  // exactly one kind, as Direct3D requires
    if (!p->Windowed && !focusWindow && !p->hDeviceWindow) return D3DERR_INVALIDCALL;
    const D3DFORMAT format = p->BackBufferFormat;
    if (!(format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || (p->Windowed && format == D3DFMT_UNKNOWN)))
        return D3DERR_INVALIDCALL;
    if (p->BackBufferCount > 1 || p->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (p->EnableAutoDepthStencil && p->AutoDepthStencilFormat != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
    if (p->BackBufferWidth > 4096 || p->BackBufferHeight > 4096) return D3DERR_INVALIDCALL;
    if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (p->BackBufferWidth == 0) p->BackBufferWidth = 640;
    if (p->BackBufferHeight == 0) p->BackBufferHeight = 480;
    if (p->BackBufferCount == 0) p->BackBufferCount = 1;
    *device = new SoftDevice(this, focusWindow ? focusWindow : p->hDeviceWindow, *p);  // either may be the focus
    return D3D_OK;
}

}  // namespace platform::soft

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new platform::soft::SoftDirect3D();
}
