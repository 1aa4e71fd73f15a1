// Device lifetime and the frame: Clear, BeginScene/EndScene, Present.
//
// Present hands the back buffer to the active window backend and nothing else, so a capture
// backend can take the frames instead. A full-screen device is lost for good once its window has
// been minimised: the system never resets a device, so there is no way back.
#include "platform/soft/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/soft/back_buffer.h"
#include "platform/soft/buffers.h"
#include "platform/soft/direct3d.h"
#include "platform/soft/renderer.h"
#include "platform/soft/texture.h"
#include "platform/window_backend.h"

namespace platform::soft {

void deviceAddRef(SoftDevice* device) { device->retain(); }
void deviceRelease(SoftDevice* device) { device->releaseQuietly(); }
void deviceTrace(SoftDevice* device, const char* call, std::uint32_t id) { device->trace().add(call, {id}); }
IDirect3DDevice9* deviceInterface(SoftDevice* device) { return device; }

SoftDevice::SoftDevice(SoftDirect3D* parent, HWND focusWindow, const D3DPRESENT_PARAMETERS& p)
    : parent_(parent),
      focusWindow_(focusWindow),
      deviceWindow_(p.hDeviceWindow ? p.hDeviceWindow : focusWindow),
      fullScreen_(!p.Windowed),
      lockableBackBuffer_((p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0) {
    parent_->AddRef();
    vsync_ = fullScreen_ && (p.PresentationInterval == D3DPRESENT_INTERVAL_DEFAULT ||
                             p.PresentationInterval == D3DPRESENT_INTERVAL_ONE);
    const int width = p.BackBufferWidth ? static_cast<int>(p.BackBufferWidth) : 640;
    const int height = p.BackBufferHeight ? static_cast<int>(p.BackBufferHeight) : 480;
    target_.allocate(width, height, p.EnableAutoDepthStencil != FALSE);
    state_.reset();
    if (!p.EnableAutoDepthStencil) state_.render[D3DRS_ZENABLE] = D3DZB_FALSE;
    renderer_ = std::make_unique<Renderer>(target_);
}

SoftDevice::~SoftDevice() {
    renderer_.reset();  // lets go of queued textures
    for (SoftTexture*& t : state_.textures) rebind(t, static_cast<SoftTexture*>(nullptr));
    rebind(state_.stream, static_cast<SoftVertexBuffer*>(nullptr));
    rebind(state_.indices, static_cast<SoftIndexBuffer*>(nullptr));
    parent_->Release();
}

ULONG SoftDevice::AddRef() {
    trace_.add("AddRef", {});
    return retain();
}

ULONG SoftDevice::Release() {
    trace_.add("Release", {});
    return releaseQuietly();
}

ULONG SoftDevice::releaseQuietly() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT SoftDevice::GetDirect3D(IDirect3D9** direct3d) {
    trace_.add("GetDirect3D", {});
    if (!direct3d) return D3DERR_INVALIDCALL;
    parent_->AddRef();
    *direct3d = parent_;
    return D3D_OK;
}

HRESULT SoftDevice::GetDeviceCaps(D3DCAPS9* caps) {
    trace_.add("GetDeviceCaps", {});
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = parent_->caps;
    return D3D_OK;
}

HRESULT SoftDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    trace_.add("GetDisplayMode", {swapChain});
    if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{static_cast<UINT>(target_.width), static_cast<UINT>(target_.height), 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT SoftDevice::TestCooperativeLevel() {
    trace_.add("TestCooperativeLevel", {});
    if (!lost_) return D3D_OK;
    return IsIconic(focusWindow_) ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
}

HRESULT SoftDevice::EvictManagedResources() {
    trace_.add("EvictManagedResources", {});
    return D3D_OK;  // managed resources live in system memory only: nothing to evict
}

HRESULT SoftDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (trace_.on()) {
        std::vector<std::uint32_t> args{count};
        for (DWORD i = 0; rects && i < count; ++i)
            args.insert(args.end(), {static_cast<std::uint32_t>(rects[i].x1), static_cast<std::uint32_t>(rects[i].y1),
                                     static_cast<std::uint32_t>(rects[i].x2), static_cast<std::uint32_t>(rects[i].y2)});
        args.insert(args.end(), {flags, color, floatBits(z), stencil});
        trace_.add("Clear", std::move(args));
    }
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && target_.depth.empty()) return D3DERR_INVALIDCALL;
    if (count && !rects) return D3DERR_INVALIDCALL;
    if (!(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    finishDrawing();

    const std::uint32_t pixel = color | 0xFF000000u;
    const auto depth = static_cast<std::uint32_t>(std::lround(static_cast<double>(z) * kDepthMax));
    const auto stencilByte = static_cast<std::uint8_t>(stencil);
    auto fill = [&](int x1, int y1, int x2, int y2) {
        x1 = std::max(x1, 0), y1 = std::max(y1, 0);
        x2 = std::min(x2, target_.width), y2 = std::min(y2, target_.height);
        if (x1 >= x2) return;  // empty or inverted rectangle
        for (int y = y1; y < y2; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * target_.width;
            if (flags & D3DCLEAR_TARGET) std::fill(&target_.color[row + x1], &target_.color[row + x2], pixel);
            if (flags & D3DCLEAR_ZBUFFER) std::fill(&target_.depth[row + x1], &target_.depth[row + x2], depth);
            if (flags & D3DCLEAR_STENCIL)
                std::fill(&target_.stencil[row + x1], &target_.stencil[row + x2], stencilByte);
        }
    };
    if (count == 0) {
        fill(0, 0, target_.width, target_.height);
    } else {
        for (DWORD i = 0; i < count; ++i) fill(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    return D3D_OK;
}

HRESULT SoftDevice::BeginScene() {
    trace_.add("BeginScene", {});
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT SoftDevice::EndScene() {
    trace_.add("EndScene", {});
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    finishDrawing();
    return D3D_OK;
}

HRESULT SoftDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) {
    trace_.add("Present",
               {sourceRect ? 1u : 0u, destRect ? 1u : 0u, destWindowOverride ? 1u : 0u, dirtyRegion ? 1u : 0u});
    finishDrawing();
    // Lost as an exclusive full-screen device is when its window is minimised; a window the program
    // has switched to a normal one keeps its device, as a windowed device would.
    if (fullScreen_ && !lost_ && focusWindow_ && (GetWindowLongPtrA(focusWindow_, GWL_STYLE) & WS_POPUP) &&
        IsIconic(focusWindow_))
        lost_ = true;
    if (lost_) return D3DERR_DEVICELOST;
    void* native = platform::nativeWindow(destWindowOverride ? destWindowOverride : deviceWindow_);
    if (!native) return D3D_OK;  // no window (a test device): nothing to show
    return platform::windowBackend().present(native, target_.color.data(), target_.width, target_.height,
                                             target_.width * 4, vsync_);
}

HRESULT SoftDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) {
    trace_.add("GetBackBuffer", {swapChain, backBuffer, type});
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    *surface = new SoftBackBuffer(this, nextId());
    return D3D_OK;
}

void SoftDevice::finishDrawing() { renderer_->finish(); }

void SoftDevice::setVectorPipeline(bool on) {
    finishDrawing();
    renderer_->setVectorPipeline(on);
}

void SoftDevice::setRenderThreads(int threads) {
    finishDrawing();
    renderer_->setThreads(threads);
}

}  // namespace platform::soft
