/*
 * Switches the demo's window between a borderless popup covering the whole display and a normal
 * overlapped window, saving the normal window's rectangle on each switch to full screen so the
 * next switch back restores it. On Windows, the first switch out of an exclusive device Resets it
 * once to a windowed one and calls deviceReset_; exclusive_ then stays false for the rest of the
 * run. cursorHidden_ tracks the cursor so ShowCursor calls stay paired, and the destructor returns
 * it to its starting state. presentTarget is asked for before each Present and paints the black
 * bars outside the 4:3 picture it returns.
 */
#include "shell/screen_mode.h"

#include <utility>

// exclusive_ and both cursor flags start equal to fullScreen, because the device was created in
// that mode.
ScreenMode::ScreenMode(DisplayDevice& display, bool fullScreen, int windowWidth, int windowHeight,
                       std::function<void()> deviceReset)
    : display_(display),
      deviceReset_(std::move(deviceReset)),
      fullScreen_(fullScreen),
      exclusive_(fullScreen),
      cursorHiddenAtStart_(fullScreen),  // the display device hides it in full screen
      cursorHidden_(fullScreen),
      windowWidth_(windowWidth),
      windowHeight_(windowHeight) {}

ScreenMode::~ScreenMode() { setCursorHidden(cursorHiddenAtStart_); }

void ScreenMode::setCursorHidden(bool hidden) {
    // ShowCursor moves a display counter rather than setting a state, so calling it only on a real
    // change keeps the counter where the destructor expects it.
    if (hidden == cursorHidden_) return;
    ShowCursor(hidden ? FALSE : TRUE);
    cursorHidden_ = hidden;
}

void ScreenMode::toggle() {
    if (fullScreen_)
        toWindow();
    else
        toFullScreen();
}

void ScreenMode::toWindow() {
#ifdef _WIN32
    if (exclusive_) {
        // Out of the exclusive mode for good: a windowed device in the display's own format whose
        // Present may aim at part of the window.
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 640;
        parameters.BackBufferHeight = 480;
        // With D3DFMT_UNKNOWN, the windowed device takes the display's current format.
        parameters.BackBufferFormat = D3DFMT_UNKNOWN;
        parameters.BackBufferCount = 1;
        // Direct3D 9 accepts a destination rectangle in Present only with the COPY swap effect,
        // and presentTarget depends on that.
        parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        parameters.Windowed = TRUE;
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        // On failure this throws before exclusive_ is cleared and before deviceReset_ runs.
        if (FAILED(display_.device->Reset(&parameters))) throw "Reset() failed";
        exclusive_ = false;
        // Reset drops the device state, so the callback sets it again.
        if (deviceReset_) deviceReset_();
    }
#endif
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    SetWindowLongPtrA(display_.window, GWL_STYLE, static_cast<LONG_PTR>(style));
    RECT rect = normalRect_;
    // haveNormalRect_ stays false until toFullScreen has saved a real window rectangle.
    if (!haveNormalRect_) {
        // The first window: the asked-for client size, in the middle of the display.
        rect = RECT{0, 0, windowWidth_, windowHeight_};
        // AdjustWindowRect grows the client rectangle into the outer window size, frame included;
        // a window wider or taller than the screen is clamped to left or top 0.
        AdjustWindowRect(&rect, style, FALSE);
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        rect = RECT{left > 0 ? left : 0, top > 0 ? top : 0, 0, 0};
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    SetWindowPos(display_.window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    setCursorHidden(false);
    fullScreen_ = false;
}

void ScreenMode::toFullScreen() {
    RECT rect{};
    // A failed call or an empty rectangle keeps the previously saved one.
    if (GetWindowRect(display_.window, &rect) && rect.right > rect.left && rect.bottom > rect.top) {
        normalRect_ = rect;
        haveNormalRect_ = true;
    }
    SetWindowLongPtrA(display_.window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    SetWindowPos(display_.window, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    setCursorHidden(true);
    fullScreen_ = true;
}

const RECT* ScreenMode::presentTarget() {
#ifdef _WIN32
    // Null makes Present use the whole client area, as the exclusive device needs.
    if (exclusive_) return nullptr;
    RECT client{};
    if (!GetClientRect(display_.window, &client)) return nullptr;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return nullptr;  // minimised
    // The largest 4:3 rectangle in the middle; what it leaves is painted black.
    int pictureWidth = width;
    // For example, a 1000×600 client gives height 750, which is too tall, so the picture is
    // 800×600 at left 100; the top and bottom bars are empty and skipped, and the side bars are
    // 100 wide.
    int pictureHeight = width * 3 / 4;
    if (pictureHeight > height) {
        pictureHeight = height;
        pictureWidth = height * 4 / 3;
    }
    target_.left = (width - pictureWidth) / 2;
    target_.top = (height - pictureHeight) / 2;
    target_.right = target_.left + pictureWidth;
    target_.bottom = target_.top + pictureHeight;
    // Present covers only the target, so the bars are filled through GDI on every call.
    if (HDC dc = GetDC(display_.window)) {
        const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const RECT bars[4] = {{0, 0, width, target_.top},
                              {0, target_.bottom, width, height},
                              {0, target_.top, target_.left, target_.bottom},
                              {target_.right, target_.top, width, target_.bottom}};
        for (const RECT& bar : bars)
            if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
        ReleaseDC(display_.window, dc);
    }
    return &target_;
#else
    // The window backend scales the picture into the window itself, bars and all.
    return nullptr;
#endif
}
