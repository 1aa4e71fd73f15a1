// The software IDirect3DDevice9: its back buffer and depth-stencil buffer, the state it keeps,
// the call trace and the test hooks. Drawing is queued on the Renderer and finished when the
// scene ends, before a present, a clear, a read-back or a texture lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9.h"
#include "platform/soft/device_state.h"
#include "platform/soft/render_target.h"
#include "platform/soft/soft_device_test_hooks.h"
#include "platform/soft/trace.h"

namespace platform::soft {

class SoftDirect3D;
class Renderer;

class SoftDevice;
// The software device behind an interface, or null for any other implementation.
SoftDevice* ours(IDirect3DDevice9* device);

// Where the edge before back-buffer pixel x (0..backBufferSide) falls on a target targetSide
// pixels wide: the first target pixel whose centre lies in pixel x's area. x itself when the sizes match.
int targetEdge(int x, int backBufferSide, int targetSide);

class SoftDevice final : public IDirect3DDevice9 {
public:
    SoftDevice(SoftDirect3D* parent, HWND focusWindow, const D3DPRESENT_PARAMETERS& parameters);
    ~SoftDevice() override;

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT EvictManagedResources() override;

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;

    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primCount) override;

    // References taken by the device's own objects (resources, GetDevice), kept out of the trace.
    ULONG retain() { return ++refs_; }
    ULONG releaseQuietly();

    // Test hooks (soft_device_test_hooks.h) and the resources' way back to their device.
    Trace& trace() { return trace_; }
    const Faults& faults() const { return faults_; }
    void setFaults(const Faults& faults) { faults_ = faults; }
    SoftDirect3D* parent() const { return parent_; }
    // Runs all queued drawing into the back buffer.
    void finishDrawing();
    // The picture the device really draws: the back buffer at the drawing size (draw_size.h).
    const RenderTarget& target() const { return target_; }
    RenderTarget& target() { return target_; }
    // The back buffer's size as the program made it: what GetDesc, viewports and rectangles mean.
    int backBufferWidth() const { return backBufferWidth_; }
    int backBufferHeight() const { return backBufferHeight_; }
    bool backBufferLockable() const { return lockableBackBuffer_; }
    void setRenderThreads(int threads);
    void setVectorPipeline(bool on);

private:
    std::uint32_t nextId() { return ++lastId_; }
    // The drawing size chosen now (draw_size.h) for this back buffer and window; false when it
    // follows a window whose size the backend cannot tell (then width × height is the back buffer's).
    bool chosenDrawSize(int& width, int& height) const;
    // Draws at width × height from the next frame on; the picture starts black.
    void resizeTarget(int width, int height);
    // Moves a binding, holding the new resource's bind count before dropping the old one's.
    template <class T>
    void rebind(T*& slot, T* resource) {
        if (slot == resource) return;
        if (resource) resource->bind();
        T* old = slot;
        slot = resource;
        if (old) old->unbind();
    }

    ULONG refs_ = 1;
    SoftDirect3D* parent_;
    HWND focusWindow_;
    HWND deviceWindow_;  // where frames go: hDeviceWindow, or the focus window
    bool fullScreen_;
    bool vsync_;
    bool lost_ = false;
    bool inScene_ = false;
    bool lockableBackBuffer_;
    int backBufferWidth_, backBufferHeight_;
    bool nativeSize_;  // follows the window's drawable size at each Present
    std::uint32_t lastId_ = 0;
    RenderTarget target_;
    DeviceState state_;
    Trace trace_;
    Faults faults_;
    std::unique_ptr<Renderer> renderer_;
};

}  // namespace platform::soft
