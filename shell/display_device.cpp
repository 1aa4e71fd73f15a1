/*
 * Creates the program's window and Direct3D 9 device, and destroys them in reverse. The
 * constructor picks the window style and size from the mode, registers the class, opens the window
 * and gets the Direct3D object from the factory. It then creates a hardware device with an
 * automatic 24-bit depth, 8-bit stencil buffer and shows one black frame. The destructor shows the
 * cursor, evicts managed resources, releases the device and the Direct3D object, destroys the
 * window and unregisters the class.
 */
#include "shell/display_device.h"

#include "shell/window_proc.h"

namespace {
constexpr const char* windowClassName = "d3d9";
}

DisplayDevice::DisplayDevice(const char* title, int width, int height, D3DFORMAT format, bool fullScreen,
                             Direct3DFactory createDirect3D, const ResizableWindow* resizable) {
    instance = GetModuleHandleA(nullptr);

    // Full screen overrides a resizable request, so every later resizable test takes the
    // fixed-size path.
    if (fullScreen) resizable = nullptr;
    const DWORD style = fullScreen ? WS_POPUP : resizable ? WS_OVERLAPPEDWINDOW : (WS_CAPTION | WS_SYSMENU);
    RECT rect{0, 0, resizable ? resizable->clientWidth : width, resizable ? resizable->clientHeight : height};
    // Turns the client size into the outer window size for this style; the full-screen popup keeps
    // the client size.
    if (!fullScreen) AdjustWindowRect(&rect, style, FALSE);
    const int position = resizable ? CW_USEDEFAULT : 0;

    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    RegisterClassA(&windowClass);

    window = CreateWindowExA(0, windowClassName, title, style | WS_VISIBLE, position, position, rect.right - rect.left,
                             rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (!window) throw "CreateWindowEx failed";

    direct3d = createDirect3D(D3D_SDK_VERSION);
    if (!direct3d) throw "Direct3DCreate9() failed";

    D3DPRESENT_PARAMETERS parameters{};
    // The back buffer is always width × height, whatever the window's client size.
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferCount = 0;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = resizable ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = nullptr;  // the focus window serves
    parameters.Windowed = fullScreen ? FALSE : TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    if (fullScreen) {
        parameters.BackBufferFormat = format;
        ShowCursor(FALSE);
    } else {
        // A windowed device presents into the desktop, so its back buffer takes the desktop's
        // current format; the format argument only serves full screen.
        D3DDISPLAYMODE mode{};
        if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) throw "GetAdapterDisplayMode() failed";
        parameters.BackBufferFormat = mode.Format;
    }

    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, &device)))
        throw "CreateDevice() failed";

    // Loading takes a while: show black meanwhile.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

DisplayDevice::~DisplayDevice() {
    ShowCursor(TRUE);
    if (device) {
        device->EvictManagedResources();
        device->Release();
        device = nullptr;
    }
    if (direct3d) {
        direct3d->Release();
        direct3d = nullptr;
    }
    if (window) {
        DestroyWindow(window);
        window = nullptr;
    }
    UnregisterClassA(windowClassName, instance);
}
