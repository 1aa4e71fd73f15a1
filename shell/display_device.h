// DisplayDevice: the program's one window and its Direct3D 9 device.
//
// Construction makes them in order and throws a message text at the step that fails; what it
// had made by then stays (it is not torn down), as the fatal-error report expects. Destruction
// tears down in reverse and skips whatever is already cleared.
#pragma once

#include "platform/d3d9.h"

// A normal window the user may resize, with its own client size; the back buffer keeps the
// device's width × height and is shown scaled into it (the picture's aspect kept).
struct ResizableWindow {
    int clientWidth = 0;
    int clientHeight = 0;
};

class DisplayDevice {
public:
    using Direct3DFactory = IDirect3D9* (*)(UINT sdkVersion);

    // createDirect3D is Direct3DCreate9 except in tests, which hand in a recording or failing one.
    // resizable (windowed only): the window is WS_OVERLAPPEDWINDOW of that client size, placed
    // where the system chooses, and the swap chain copies, so Present may aim at part of it.
    DisplayDevice(const char* title, int width, int height, D3DFORMAT format, bool fullScreen,
                  Direct3DFactory createDirect3D = Direct3DCreate9, const ResizableWindow* resizable = nullptr);
    ~DisplayDevice();
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
};
