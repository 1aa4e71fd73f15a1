#include "platform/soft/back_buffer.h"

#include "platform/soft/device.h"

namespace platform::soft {

HRESULT SoftBackBuffer::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    const RenderTarget& t = owner()->target();
    *desc = D3DSURFACE_DESC{D3DFMT_X8R8G8B8,
                            D3DRTYPE_SURFACE,
                            D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,
                            D3DMULTISAMPLE_NONE,
                            0,
                            static_cast<UINT>(t.width),
                            static_cast<UINT>(t.height)};
    return D3D_OK;
}

HRESULT SoftBackBuffer::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    owner()->trace().add("BackBuffer.LockRect", {id(), rect ? 1u : 0u, flags});
    if (!lockedRect || locked_ || !owner()->backBufferLockable()) return D3DERR_INVALIDCALL;
    owner()->finishDrawing();
    RenderTarget& t = owner()->target();
    const RECT whole{0, 0, static_cast<LONG>(t.width), static_cast<LONG>(t.height)};
    const RECT r = rect ? *rect : whole;
    if (r.left < 0 || r.top < 0 || r.right > t.width || r.bottom > t.height || r.left >= r.right || r.top >= r.bottom)
        return D3DERR_INVALIDCALL;
    lockedRect->Pitch = t.width * 4;
    lockedRect->pBits = t.color.data() + static_cast<std::size_t>(r.top) * t.width + r.left;
    locked_ = true;
    return D3D_OK;
}

HRESULT SoftBackBuffer::UnlockRect() {
    owner()->trace().add("BackBuffer.UnlockRect", {id()});
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

}  // namespace platform::soft
