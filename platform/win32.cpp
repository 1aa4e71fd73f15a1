// The backend-independent half of our Win32: window classes, the window list, the message queue,
// the key latch and the message box. The active WindowBackend does what needs a display.
#include "platform/win32.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/window_backend.h"

struct HWND__ {
    WNDPROC procedure;
    void* native;
    DWORD style;
};

namespace platform {
WindowBackend& sdlWindowBackend();
}

namespace {

struct WindowSystem {
    std::map<std::string, WNDCLASSA> classes;
    std::set<HWND> windows;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
    int cursorCount = 0;  // ShowCursor's display counter: visible while >= 0
    platform::WindowBackend* backend = nullptr;
};

WindowSystem& system() {
    static WindowSystem instance;
    return instance;
}

// Key state, shared with event watchers that may run on other threads.
std::atomic<bool> keyDown[256];
std::atomic<bool> keyPressed[256];

int moduleAnchor;  // its address is the module handle

}  // namespace

namespace platform {

WindowBackend& windowBackend() {
    WindowSystem& s = system();
    return s.backend ? *s.backend : sdlWindowBackend();
}

void setWindowBackend(WindowBackend* backend) { system().backend = backend; }

HWND windowFromNative(void* native) {
    for (HWND w : system().windows)
        if (w->native == native) return w;
    return nullptr;
}

void postWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    system().queue.push_back(MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
}

void noteKey(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    keyDown[virtualKey].store(down);
    if (down) keyPressed[virtualKey].store(true);
}

void* nativeWindow(HWND window) { return system().windows.count(window) ? window->native : nullptr; }

}  // namespace platform

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    // Only the program's own module exists here.
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&moduleAnchor);
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    auto [it, inserted] = system().classes.emplace(windowClass->lpszClassName, *windowClass);
    if (!inserted) return 0;  // already registered, as Windows refuses it
    return static_cast<ATOM>(0xC000 + system().classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className) return FALSE;
    return system().classes.erase(className) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int, int, int width, int height, HWND,
                     HMENU, HINSTANCE, LPVOID) {
    WindowSystem& s = system();
    if (!className) return nullptr;
    auto cls = s.classes.find(className);
    if (cls == s.classes.end()) return nullptr;
    const bool fullScreen = (style & WS_POPUP) != 0;
    void* native = platform::windowBackend().openWindow(windowName ? windowName : "", fullScreen, width, height);
    if (!native) return nullptr;
    HWND window = new HWND__{cls->second.lpfnWndProc, native, style};
    s.windows.insert(window);
    if (!fullScreen && (style & WS_THICKFRAME)) platform::windowBackend().setResizable(native, true);
    return window;
}

BOOL DestroyWindow(HWND window) {
    WindowSystem& s = system();
    if (!s.windows.count(window)) return FALSE;
    window->procedure(window, WM_DESTROY, 0, 0);
    platform::windowBackend().closeWindow(window->native);
    s.windows.erase(window);
    // Messages still queued for it go nowhere.
    for (MSG& m : s.queue)
        if (m.hwnd == window) m.hwnd = nullptr, m.message = 0;
    delete window;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) {
    // The window manager draws the frame outside the client area, so the rectangle stays as it is.
    return rect ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    return system().windows.count(window) && platform::windowBackend().minimized(window->native) ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) { return system().windows.count(window) ? TRUE : FALSE; }

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    if (!system().windows.count(window) || index != GWL_STYLE) return 0;
    return static_cast<LONG_PTR>(window->style);
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    if (!system().windows.count(window) || index != GWL_STYLE) return 0;
    const DWORD old = window->style;
    const DWORD style = static_cast<DWORD>(value);
    window->style = style;
    platform::WindowBackend& backend = platform::windowBackend();
    const bool fullScreen = (style & WS_POPUP) != 0;
    if (fullScreen != ((old & WS_POPUP) != 0)) backend.setFullScreen(window->native, fullScreen);
    if (!fullScreen) backend.setResizable(window->native, (style & WS_THICKFRAME) != 0);
    return static_cast<LONG_PTR>(old);
}

BOOL SetWindowPos(HWND window, HWND, int, int, int width, int height, UINT flags) {
    if (!system().windows.count(window)) return FALSE;
    if (!(flags & SWP_NOSIZE) && !(window->style & WS_POPUP) && width > 0 && height > 0)
        platform::windowBackend().resizeWindow(window->native, width, height);
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect || !system().windows.count(window)) return FALSE;
    return platform::windowBackend().windowBounds(window->native, *rect) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!GetWindowRect(window, rect)) return FALSE;
    *rect = RECT{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    return TRUE;
}

int GetSystemMetrics(int index) {
    int width = 0, height = 0;
    if (!platform::windowBackend().displaySize(width, height)) return 0;
    return index == SM_CXSCREEN ? width : index == SM_CYSCREEN ? height : 0;
}

int ShowCursor(BOOL show) {
    WindowSystem& s = system();
    s.cursorCount += show ? 1 : -1;
    platform::windowBackend().showCursor(s.cursorCount >= 0);
    return s.cursorCount;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR cursorName) {
    // The arrow is the only system cursor the demo asks for; the backend's default is that arrow.
    static int arrow;
    return cursorName == IDC_ARROW ? reinterpret_cast<HCURSOR>(&arrow) : nullptr;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    WindowSystem& s = system();
    if (!message) return FALSE;
    platform::windowBackend().pumpEvents();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (it->message == 0) continue;  // for a destroyed window
        if (window && it->hwnd != window) continue;
        if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax)) continue;
        *message = *it;
        if (removeFlags & PM_REMOVE) s.queue.erase(it);
        return TRUE;
    }
    while (!s.queue.empty() && s.queue.front().message == 0) s.queue.pop_front();
    // WM_QUIT comes once the queue has nothing else, as on Windows.
    if (s.quitPosted && ((!filterMin && !filterMax) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
        *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, GetTickCount(), POINT{0, 0}};
        if (removeFlags & PM_REMOVE) s.quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* message) {
    // No character messages: nothing here reads text input.
    return message && message->message == WM_KEYDOWN ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !message->hwnd || !system().windows.count(message->hwnd)) return 0;
    return message->hwnd->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) return SendMessageA(window, WM_CLOSE, 0, 0);
            // The system's answer to a screen-saver or power-down request is to let it happen.
            if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)
                platform::windowBackend().allowScreenSaver();
            return 0;
        default: return 0;
    }
}

void PostQuitMessage(int exitCode) {
    system().quitPosted = true;
    system().quitCode = exitCode;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !system().windows.count(window)) return FALSE;
    platform::postWindowMessage(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!system().windows.count(window)) return 0;
    return window->procedure(window, message, wParam, lParam);
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // Let the backend see what arrived since the last pump, so a press made while nobody pumped
    // messages still counts.
    platform::windowBackend().pumpEvents();
    const bool down = keyDown[virtualKey].load();
    const bool pressed = keyPressed[virtualKey].exchange(false);
    return static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // The console always gets the text too: the box may be behind other windows, or not shown.
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::fflush(stderr);
    const char* mode = std::getenv("DEMO_MESSAGEBOX");
    if (mode && std::string(mode) == "stderr") return IDOK;
    platform::windowBackend().messageBox(text ? text : "", caption ? caption : "Error");
    return IDOK;
}
