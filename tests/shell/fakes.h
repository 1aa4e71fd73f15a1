// Stand-ins for the shell's tests: a window backend with no display, and a Direct3D object and
// device that do nothing but log their calls (and fail where a test asks them to).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d9.h"
#include "platform/window_backend.h"

using CallLog = std::vector<std::string>;

// Registers itself as the platform's window backend on construction. Its destructor sets the
// backend to null, not back to whatever was registered before.
class FakeWindowBackend final : public platform::WindowBackend {
public:
    explicit FakeWindowBackend(CallLog& log) : log_(log) { platform::setWindowBackend(this); }
    ~FakeWindowBackend() override { platform::setWindowBackend(nullptr); }

    const char* name() const override { return "fake"; }
    // Logs fullScreen as 1 or 0 and the size as WxH, e.g. "openWindow 1 640x480". The native
    // handle is the address of windowToken_; clearing hasDisplay makes it answer null, which the
    // shell tests use to make window creation fail.
    void* openWindow(const char*, bool fullScreen, int w, int h) override {
        log_.push_back("openWindow " + std::to_string(fullScreen) + " " + std::to_string(w) + "x" + std::to_string(h));
        if (!hasDisplay) return nullptr;
        return &windowToken_;
    }
    void closeWindow(void*) override { log_.push_back("closeWindow"); }
    void setResizable(void*, bool resizable) override { log_.push_back("setResizable " + std::to_string(resizable)); }
    void setFullScreen(void*, bool fullScreen) override {
        log_.push_back("setFullScreen " + std::to_string(fullScreen));
    }
    // Records the new size so that later windowBounds calls report it, which lets a test stand in
    // for the user resizing the window.
    void resizeWindow(void*, int w, int h) override {
        log_.push_back("resizeWindow " + std::to_string(w) + "x" + std::to_string(h));
        windowWidth = w;
        windowHeight = h;
    }
    // Always succeeds and always places the client area at 0,0.
    bool windowBounds(void*, RECT& bounds) override {
        bounds = RECT{0, 0, windowWidth, windowHeight};
        return true;
    }
    // Reports a fixed 1920x1080 display and always succeeds.
    bool displaySize(int& w, int& h) override {
        w = 1920;
        h = 1080;
        return true;
    }
    // Delivers the queued keys in queue order, then clears the queue. A pending close becomes a
    // single posted WM_CLOSE to the window mapped from the token, and the flag is reset so the
    // close is posted once.
    void pumpEvents() override {
        for (const auto& [key, down] : pendingKeys) platform::noteKey(key, down);
        pendingKeys.clear();
        if (pendingClose) {
            platform::postWindowMessage(platform::windowFromNative(&windowToken_), WM_CLOSE, 0, 0);
            pendingClose = false;
        }
    }
    // Succeeds without logging.
    HRESULT present(void*, const std::uint32_t*, int, int, int, bool) override { return S_OK; }
    bool minimized(void*) override { return isMinimized; }
    void showCursor(bool visible) override { log_.push_back(visible ? "cursor shown" : "cursor hidden"); }
    void allowScreenSaver() override { log_.push_back("allowScreenSaver"); }
    // Logs "messageBox TEXT | CAPTION" and answers true. The caption is concatenated into a
    // std::string, so it must not be null.
    bool messageBox(const char* text, const char* caption) override {
        log_.push_back(std::string("messageBox ") + text + " | " + caption);
        return true;
    }

    // The window this backend opened, if it still exists.
    HWND openedWindow() { return platform::windowFromNative(&windowToken_); }

    // Cleared by a test to make openWindow answer null.
    bool hasDisplay = true;
    bool isMinimized = false;
    // Read and cleared by the next pumpEvents.
    bool pendingClose = false;
    int windowWidth = 640;  // a normal window's client size, as resizeWindow left it
    int windowHeight = 480;
    // Key code and down flag pairs, delivered in order by the next pumpEvents.
    std::vector<std::pair<int, bool>> pendingKeys;

private:
    CallLog& log_;
    // Only its address is used, as the native window handle; its value never changes.
    int windowToken_ = 0;
};

// Every method logs its name; the ones the shell depends on can be made to fail.
class FakeDevice final : public IDirect3DDevice9 {
public:
    // Shares one CallLog with the backend and the Direct3D object, so their calls interleave in a
    // single sequence.
    explicit FakeDevice(CallLog& log) : log_(log) {}
    ULONG AddRef() override { return ++references; }
    // Logs and decrements without deleting; the test owns the object.
    ULONG Release() override {
        log_.push_back("device Release");
        return --references;
    }
    HRESULT GetDirect3D(IDirect3D9**) override { return E_NOTIMPL; }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return E_NOTIMPL; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT EvictManagedResources() override { return log("EvictManagedResources"); }
    // Example: count 0, flags 1, color FF000000, z 1.0 and stencil 0 log "Clear 0 1 FF000000 1 0",
    // since %g prints 1.0 as "1". The buffer holds 96 characters.
    HRESULT Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
        char text[96];
        std::snprintf(text, sizeof text, "Clear %u %u %08X %g %u", count, flags, color, z, stencil);
        return log(text);
    }
    HRESULT BeginScene() override { return log("BeginScene"); }
    HRESULT EndScene() override { return log("EndScene"); }
    // Logs before answering, so a failing Present still appears in the log.
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        log_.push_back("Present");
        return presentResult;
    }
    // Resource creation and back-buffer access are not implemented; the shell is not expected to
    // call them.
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    // State, binding and drawing calls succeed without logging.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return D3D_OK; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return D3D_OK; }
    HRESULT SetFVF(DWORD) override { return D3D_OK; }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return D3D_OK; }

    HRESULT presentResult = D3D_OK;
    ULONG references = 1;

private:
    // Answers D3D_OK, so methods that only log can return its result directly.
    HRESULT log(const char* name) {
        log_.push_back(name);
        return D3D_OK;
    }
    CallLog& log_;
};

// Hands out the FakeDevice it was given instead of creating one, and logs its own release.
class FakeDirect3D final : public IDirect3D9 {
public:
    FakeDirect3D(CallLog& log, FakeDevice& device) : log_(log), device_(device) {}
    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
        log_.push_back("direct3d Release");
        return --references;
    }
    UINT GetAdapterCount() override { return 1; }
    // Fills in the mode even when displayModeResult is a failure, and logs every call.
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
        log_.push_back("GetAdapterDisplayMode");
        *mode = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
        return displayModeResult;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return E_NOTIMPL; }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
        return D3D_OK;
    }
    // Records every argument before checking createDeviceResult, so a test can inspect them even
    // when creation fails. *p is copied, so p must not be null. On failure *device is left
    // untouched, and on success the device is handed out without an AddRef.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* p,
                         IDirect3DDevice9** device) override {
        log_.push_back("CreateDevice");
        lastAdapter = adapter;
        lastType = type;
        lastFocus = focus;
        lastFlags = flags;
        lastParameters = *p;
        if (FAILED(createDeviceResult)) return createDeviceResult;
        *device = &device_;
        return D3D_OK;
    }

    HRESULT displayModeResult = D3D_OK;
    HRESULT createDeviceResult = D3D_OK;
    ULONG references = 1;
    // Starts at 99 so a test can tell that CreateDevice ran and passed adapter 0.
    UINT lastAdapter = 99;
    D3DDEVTYPE lastType{};
    HWND lastFocus = nullptr;
    DWORD lastFlags = 0;
    D3DPRESENT_PARAMETERS lastParameters{};

private:
    CallLog& log_;
    FakeDevice& device_;
};
