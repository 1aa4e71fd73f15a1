// What a window backend supplies to the Win32 layer (platform/win32.cpp) and to the device's
// Present. One backend is active per process: the SDL one by default, the capture one when the
// capture tool switches to it before the first window is made.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace platform {

struct WindowBackend {
    virtual ~WindowBackend() = default;
    virtual const char* name() const = 0;

    // Opens a window whose picture is clientWidth × clientHeight; full screen shows it scaled to
    // fit the desktop with its aspect kept. Returns the backend's own handle, or null (no display).
    virtual void* openWindow(const char* title, bool fullScreen, int clientWidth, int clientHeight) = 0;
    virtual void closeWindow(void* native) = 0;

    // A normal window the user may resize (the picture keeps its aspect inside it).
    virtual void setResizable(void* /*native*/, bool /*resizable*/) {}
    // Switches between full screen over the desktop and a normal window, keeping the window (and
    // so whatever presents to it); a normal window comes back at its last normal size.
    virtual void setFullScreen(void* /*native*/, bool /*fullScreen*/) {}
    // The size of a normal window's client area; nothing while full screen.
    virtual void resizeWindow(void* /*native*/, int /*width*/, int /*height*/) {}
    // Where the window is and how large its client area is now; false when unknown.
    virtual bool windowBounds(void* /*native*/, RECT& /*bounds*/) { return false; }
    // The size of the display; false when unknown.
    virtual bool displaySize(int& /*width*/, int& /*height*/) { return false; }

    // Turns pending events into messages with postWindowMessage and key changes with noteKey.
    virtual void pumpEvents() = 0;

    // Shows a picture of width × height X8R8G8B8 pixels (pitch in bytes), fitted to the window
    // with its own aspect kept. The size may differ from the window's client size and change
    // between calls (the device draws at the drawing size). vsync: wait for the display's
    // retrace where the backend can.
    virtual HRESULT present(void* native, const std::uint32_t* pixels, int width, int height, int pitchBytes,
                            bool vsync) = 0;
    // The window's drawable area in real pixels (the whole screen when full screen), for a device
    // drawing at the window's size; false when the backend cannot tell.
    virtual bool drawableSize(void* /*native*/, int& /*width*/, int& /*height*/) { return false; }
    virtual bool minimized(void* native) = 0;
    virtual void showCursor(bool visible) = 0;
    // A screen-saver or monitor power-down request reached the system's default handling.
    virtual void allowScreenSaver() {}

    // Shows a modal box; false when none can be shown (no display), and the caller prints instead.
    virtual bool messageBox(const char* text, const char* caption) = 0;
};

WindowBackend& windowBackend();
// Replaces the active backend (not owned); null puts the default back. Only before any window exists.
void setWindowBackend(WindowBackend* backend);

// For backends: the window whose native handle this is (null when none).
HWND windowFromNative(void* native);
// For backends: queue a message for a window's procedure, as the system would.
void postWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For backends: a virtual key went down or up. A press is latched until GetAsyncKeyState reads it.
void noteKey(int virtualKey, bool down);
// The native handle of a window (for the device's Present); null for an unknown window.
void* nativeWindow(HWND window);

}  // namespace platform
