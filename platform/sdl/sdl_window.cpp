// The SDL2 window backend: a real window on the desktop, its events as Win32 messages, the
// picture shown through a streaming texture, message boxes.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window_backend.h"

namespace {

struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // the picture, pictureWidth × pictureHeight
    int clientWidth = 0;
    int clientHeight = 0;
    int pictureWidth = 0;  // the device's drawing size: the client size unless drawn at another
    int pictureHeight = 0;
    bool vsync = false;
};

// Scancodes rather than key symbols: the keys' places, as virtual keys mean them.
int virtualKeyFromScancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return 0x70 + (code - SDL_SCANCODE_F1);
    switch (code) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
        case SDL_SCANCODE_RETURN: return VK_RETURN;
        case SDL_SCANCODE_SPACE: return VK_SPACE;
        case SDL_SCANCODE_BACKSPACE: return 0x08;
        case SDL_SCANCODE_TAB: return 0x09;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT: return 0x10;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return 0x11;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return 0x12;
        case SDL_SCANCODE_LEFT: return 0x25;
        case SDL_SCANCODE_UP: return 0x26;
        case SDL_SCANCODE_RIGHT: return 0x27;
        case SDL_SCANCODE_DOWN: return 0x28;
        default: return -1;
    }
}

class SdlWindowBackend final : public platform::WindowBackend {
public:
    const char* name() const override { return "sdl"; }

    void* openWindow(const char* title, bool fullScreen, int clientWidth, int clientHeight) override {
        // Switching away must not minimise the window by itself: focus changes do not lose the device.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
        // Without a display SDL falls back to drivers that show nothing; a window there is no
        // window to a viewer, unless someone asked for that driver by name.
        if (!realDisplay()) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        auto* w = new SdlWindow;
        w->clientWidth = clientWidth;
        w->clientHeight = clientHeight;
        // Hidden until the renderer exists: making one may replace the window underneath, and a
        // key press or close request sent to the first one would be lost.
        const Uint32 flags = (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) | SDL_WINDOW_HIDDEN;
        w->window =
            SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientWidth, clientHeight, flags);
        if (w->window) {
            w->renderer = SDL_CreateRenderer(w->window, -1, 0);
            if (!w->renderer) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (w->renderer) {
            // Scaled to the window with its aspect kept: black bars where the shapes differ.
            SDL_RenderSetLogicalSize(w->renderer, clientWidth, clientHeight);
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
            w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           clientWidth, clientHeight);
            w->pictureWidth = clientWidth;
            w->pictureHeight = clientHeight;
        }
        if (!w->texture) {
            destroy(w);
            return nullptr;
        }
        SDL_ShowWindow(w->window);
        if (fullScreen && !windowManagerRuns(w->window)) coverDisplay(w->window);
        SDL_RaiseWindow(w->window);
        SDL_SetWindowData(w->window, "native", w);
        lastWindow = w;
        ++openWindows;
        SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
        SDL_RenderClear(w->renderer);
        SDL_RenderPresent(w->renderer);
        return w;
    }

    void closeWindow(void* native) override {
        if (!native) return;
        destroy(static_cast<SdlWindow*>(native));
        if (--openWindows == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void pumpEvents() override {
        if (openWindows == 0) return;
        SDL_Event event;
        bool closePosted = false;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    const int key = virtualKeyFromScancode(event.key.keysym.scancode);
                    if (key < 0) break;
                    const bool down = event.type == SDL_KEYDOWN;
                    platform::noteKey(key, down);
                    if (HWND w = windowOf(event.key.windowID))
                        platform::postWindowMessage(w, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(key), 0);
                    break;
                }
                case SDL_WINDOWEVENT:
                    if (HWND w = windowOf(event.window.windowID)) {
                        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                            platform::postWindowMessage(w, WM_CLOSE, 0, 0);
                            closePosted = true;
                        }
                        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED)
                            platform::postWindowMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
                        if (event.window.event == SDL_WINDOWEVENT_RESTORED)
                            platform::postWindowMessage(w, WM_SIZE, SIZE_RESTORED, 0);
                    }
                    break;
                case SDL_QUIT:
                    // A quit request for the whole program (a signal, or the last window closed): the
                    // window procedure hears it as a close request unless one is already on its way.
                    if (!closePosted && lastWindow) {
                        if (HWND h = platform::windowFromNative(lastWindow))
                            platform::postWindowMessage(h, WM_CLOSE, 0, 0);
                    }
                    break;
                default: break;
            }
        }
    }

    HRESULT present(void* native, const std::uint32_t* pixels, int width, int height, int pitchBytes,
                    bool vsync) override {
        auto* w = static_cast<SdlWindow*>(native);
        if (!w || width <= 0 || height <= 0) return E_FAIL;
        if (width != w->pictureWidth || height != w->pictureHeight) {
            if (!resizePicture(w, width, height)) return E_FAIL;
        }
        if (vsync != w->vsync) {
            SDL_RenderSetVSync(w->renderer, vsync ? 1 : 0);
            w->vsync = vsync;
        }
        SDL_UpdateTexture(w->texture, nullptr, pixels, pitchBytes);
        SDL_RenderClear(w->renderer);
        SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
        SDL_RenderPresent(w->renderer);
        return S_OK;
    }

    bool drawableSize(void* native, int& width, int& height) override {
        auto* w = static_cast<SdlWindow*>(native);
        return w && SDL_GetRendererOutputSize(w->renderer, &width, &height) == 0;
    }

    bool minimized(void* native) override {
        auto* w = static_cast<SdlWindow*>(native);
        return w && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED);
    }

    void showCursor(bool visible) override {
        if (openWindows > 0) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    // SDL keeps the screen saver off while our window is open; a request let through turns it back on.
    void allowScreenSaver() override { SDL_EnableScreenSaver(); }

    bool messageBox(const char* text, const char* caption) override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
        return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0;
    }

private:
    // Full screen on X11 is a request to the window manager; an X server without one (a kiosk,
    // a test server) leaves the window at its first size. Whether one runs: its check window.
    static bool windowManagerRuns(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
        Display* display = info.info.x11.display;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                              &format, &items, &after, &data) == Success &&
                           type == XA_WINDOW && items == 1;
        if (data) XFree(data);
        return found;
    }

    // Without a window manager: an undecorated window over the whole display does the same.
    static void coverDisplay(SDL_Window* window) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    }

    static bool realDisplay() {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver) return false;
        const std::string name = driver;
        if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        return asked && name == asked;
    }

    // A picture of another size (the device drawing at a chosen size): a texture of its size, and
    // the logical size that keeps its aspect with bars; drawn at the window's size it is shown 1:1.
    static bool resizePicture(SdlWindow* w, int width, int height) {
        SDL_Texture* texture =
            SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture) return false;
        SDL_DestroyTexture(w->texture);
        w->texture = texture;
        w->pictureWidth = width;
        w->pictureHeight = height;
        SDL_RenderSetLogicalSize(w->renderer, width, height);
        return true;
    }

    HWND windowOf(Uint32 windowId) {
        SDL_Window* sdl = SDL_GetWindowFromID(windowId);
        if (!sdl) return nullptr;
        auto* native = static_cast<SdlWindow*>(SDL_GetWindowData(sdl, "native"));
        return native ? platform::windowFromNative(native) : nullptr;
    }

    void destroy(SdlWindow* w) {
        if (w->texture) SDL_DestroyTexture(w->texture);
        if (w->renderer) SDL_DestroyRenderer(w->renderer);
        if (w->window) SDL_DestroyWindow(w->window);
        if (lastWindow == w) lastWindow = nullptr;
        delete w;
    }

    int openWindows = 0;
    SdlWindow* lastWindow = nullptr;
};

}  // namespace

namespace platform {
WindowBackend& sdlWindowBackend() {
    static SdlWindowBackend backend;
    return backend;
}
}  // namespace platform
