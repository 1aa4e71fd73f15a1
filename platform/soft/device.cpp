// Device lifetime and the frame: Clear, BeginScene/EndScene, Present.
//
// The device draws at the drawing size (platform/draw_size.h), not necessarily the back buffer's:
// the program's coordinates and rectangles are mapped onto the bigger (or smaller) target, so
// edges and textures are drawn at the size shown. Following the window (`native`), the target is
// re-sized between frames, after a Present, and the device goes on as before.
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
#include "platform/draw_size.h"
#include "platform/window_backend.h"

namespace platform::soft {

namespace {

// Far beyond any screen, and within what the rasterizer's fixed-point edges hold.
constexpr int kMaxDrawSide = 8192;

// ⌈n / d⌉ for d > 0 and any sign of n.
long long ceilDiv(long long n, long long d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

}  // namespace

int targetEdge(int x, int backBufferSide, int targetSide) {
    if (backBufferSide == targetSide) return x;
    // Program pixel x covers [x − ½, x + ½); its left edge lands on x · scale − ½ on the target,
    // and the target's pixels whose centres lie at or right of it begin at ⌈x · scale − ½⌉.
    const long long edge = ceilDiv(2LL * x * targetSide - backBufferSide, 2LL * static_cast<long long>(backBufferSide));
    return static_cast<int>(std::clamp(edge, 0LL, static_cast<long long>(targetSide)));  // any int rectangle
}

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
    backBufferWidth_ = p.BackBufferWidth ? static_cast<int>(p.BackBufferWidth) : 640;
    backBufferHeight_ = p.BackBufferHeight ? static_cast<int>(p.BackBufferHeight) : 480;
    nativeSize_ = platform::drawSize().native;
    int width, height;
    chosenDrawSize(width, height);
    target_.allocate(width, height, p.EnableAutoDepthStencil != FALSE);
    state_.reset();
    if (!p.EnableAutoDepthStencil) state_.render[D3DRS_ZENABLE] = D3DZB_FALSE;
    renderer_ = std::make_unique<Renderer>(target_);
    renderer_->setDrawScale(DrawScale::between(backBufferWidth_, backBufferHeight_, width, height));
    platform::registeredLevelAdopter.store(&adoptSoftTextureLevel);
}

bool SoftDevice::chosenDrawSize(int& width, int& height) const {
    const DrawSize chosen = platform::drawSize();
    const int bw = backBufferWidth_, bh = backBufferHeight_;
    width = bw, height = bh;
    if (nativeSize_) {
        // The largest picture of the back buffer's shape that fits the drawable: pixels stay square
        // and the backend shows it 1:1 with bars on the long sides.
        int dw = 0, dh = 0;
        void* native = platform::nativeWindow(deviceWindow_);
        if (!native || !platform::windowBackend().drawableSize(native, dw, dh) || dw <= 0 || dh <= 0) return false;
        if (static_cast<long long>(dw) * bh >= static_cast<long long>(dh) * bw) {
            height = dh;
            width = static_cast<int>((2LL * dh * bw + bh) / (2LL * bh));
        } else {
            width = dw;
            height = static_cast<int>((2LL * dw * bh + bw) / (2LL * bw));
        }
    } else if (chosen.width > 0 && chosen.height > 0) {
        width = chosen.width, height = chosen.height;  // each axis scaled on its own
    } else if (chosen.width > 0) {
        width = chosen.width, height = static_cast<int>((2LL * chosen.width * bh + bw) / (2LL * bw));
    } else if (chosen.height > 0) {
        height = chosen.height, width = static_cast<int>((2LL * chosen.height * bw + bh) / (2LL * bh));
    }
    width = std::clamp(width, 1, kMaxDrawSide);
    height = std::clamp(height, 1, kMaxDrawSide);
    return true;
}

void SoftDevice::resizeTarget(int width, int height) {
    finishDrawing();
    target_.allocate(width, height, !target_.depth.empty());
    renderer_->setDrawScale(DrawScale::between(backBufferWidth_, backBufferHeight_, width, height));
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
    *mode = D3DDISPLAYMODE{static_cast<UINT>(backBufferWidth_), static_cast<UINT>(backBufferHeight_), 60,
                           D3DFMT_X8R8G8B8};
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

    // Queued with the draws: the renderer clears each band of rows in its place among them.
    const std::uint32_t pixel = color | 0xFF000000u;
    const auto depth = static_cast<std::uint32_t>(std::lround(static_cast<double>(z) * kDepthMax));
    // Rectangles are in the back buffer's pixels: each covers the target's pixels whose centres
    // lie in its area, so neighbouring rectangles still meet without a gap or overlap.
    auto fill = [&](int x1, int y1, int x2, int y2) {
        x1 = targetEdge(x1, backBufferWidth_, target_.width), x2 = targetEdge(x2, backBufferWidth_, target_.width);
        y1 = targetEdge(y1, backBufferHeight_, target_.height), y2 = targetEdge(y2, backBufferHeight_, target_.height);
        renderer_->clear(x1, y1, x2, y2, flags, pixel, depth);  // no stencil plane: render_target.h
    };
    if (count == 0) {
        fill(0, 0, backBufferWidth_, backBufferHeight_);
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
    const HRESULT shown = platform::windowBackend().present(native, target_.color.data(), target_.width,
                                                            target_.height, target_.width * 4, vsync_);
    if (nativeSize_) {
        // The window may have changed size: the next frame is drawn at its new size.
        int width, height;
        if (chosenDrawSize(width, height) && (width != target_.width || height != target_.height))
            resizeTarget(width, height);
    }
    return shown;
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
