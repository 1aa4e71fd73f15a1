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
    int pictureWidth = 0;
    int pictureHeight = 0;
    bool vsync = false;
    bool coversDisplay = false;  // full screen done by hand, without a window manager
    int normalWidth = 0;         // the normal window's size, to come back to from full screen
    int normalHeight = 0;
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
        w->normalWidth = clientWidth;
        w->normalHeight = clientHeight;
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
            SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
            makePicture(w, clientWidth, clientHeight);
        }
        if (!w->texture) {
            destroy(w);
            return nullptr;
        }
        SDL_ShowWindow(w->window);
        if (fullScreen && !windowManagerRuns(w->window)) coverDisplay(w);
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
                    if (HWND w = windowOf(event.key.windowID)) {
                        // As the system does: keys pressed while Alt is down (and Alt itself) are
                        // system keys, and a held key repeats with its repeat flag.
                        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || key == VK_MENU;
                        const UINT message =
                            alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
                        const WORD flags =
                            static_cast<WORD>((alt ? KF_ALTDOWN : 0) | (event.key.repeat ? KF_REPEAT : 0));
                        const LPARAM lParam = static_cast<LPARAM>(static_cast<DWORD>(flags) << 16);
                        platform::postWindowMessage(w, message, static_cast<WPARAM>(key), lParam);
                    }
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
        if ((width != w->pictureWidth || height != w->pictureHeight) && !makePicture(w, width, height)) return E_FAIL;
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

    void setResizable(void* native, bool resizable) override {
        if (auto* w = static_cast<SdlWindow*>(native))
            SDL_SetWindowResizable(w->window, resizable ? SDL_TRUE : SDL_FALSE);
    }

    void setFullScreen(void* native, bool fullScreen) override {
        auto* w = static_cast<SdlWindow*>(native);
        if (!w) return;
        const bool now = w->coversDisplay || (SDL_GetWindowFlags(w->window) & SDL_WINDOW_FULLSCREEN) != 0;
        if (fullScreen == now) return;
        if (fullScreen) {
            SDL_GetWindowSize(w->window, &w->normalWidth, &w->normalHeight);
            if (windowManagerRuns(w->window))
                SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            else
                coverDisplay(w);
        } else if (w->coversDisplay) {
            w->coversDisplay = false;
            SDL_SetWindowBordered(w->window, SDL_TRUE);
            SDL_SetWindowSize(w->window, w->normalWidth, w->normalHeight);
            SDL_SetWindowPosition(w->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        } else {
            SDL_SetWindowFullscreen(w->window, 0);
            SDL_SetWindowSize(w->window, w->normalWidth, w->normalHeight);
        }
        SDL_RaiseWindow(w->window);
    }

    void resizeWindow(void* native, int width, int height) override {
        auto* w = static_cast<SdlWindow*>(native);
        if (!w || w->coversDisplay || (SDL_GetWindowFlags(w->window) & SDL_WINDOW_FULLSCREEN)) return;
        w->normalWidth = width;
        w->normalHeight = height;
        SDL_SetWindowSize(w->window, width, height);
        SDL_SetWindowPosition(w->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }

    bool windowBounds(void* native, RECT& bounds) override {
        auto* w = static_cast<SdlWindow*>(native);
        if (!w) return false;
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w->window, &x, &y);
        SDL_GetWindowSize(w->window, &width, &height);
        bounds = RECT{x, y, x + width, y + height};
        return true;
    }

    bool displaySize(int& width, int& height) override {
        if (openWindows == 0) return false;
        SDL_Rect bounds;
        const int display = lastWindow ? SDL_GetWindowDisplayIndex(lastWindow->window) : 0;
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return false;
        width = bounds.w;
        height = bounds.h;
        return true;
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
    static void coverDisplay(SdlWindow* w) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w->window), &bounds) != 0) return;
        SDL_SetWindowFullscreen(w->window, 0);
        SDL_SetWindowBordered(w->window, SDL_FALSE);
        SDL_SetWindowPosition(w->window, bounds.x, bounds.y);
        SDL_SetWindowSize(w->window, bounds.w, bounds.h);
        w->coversDisplay = true;
    }

    // The streaming texture for pictures of this size, scaled to the window with the aspect kept:
    // black bars where the shapes differ.
    static bool makePicture(SdlWindow* w, int width, int height) {
        if (w->texture) SDL_DestroyTexture(w->texture);
        w->texture =
            SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        w->pictureWidth = w->texture ? width : 0;
        w->pictureHeight = w->texture ? height : 0;
        SDL_RenderSetLogicalSize(w->renderer, width, height);
        return w->texture != nullptr;
    }

    static bool realDisplay() {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver) return false;
        const std::string name = driver;
        if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        return asked && name == asked;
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
