#include "shell/window_proc.h"

namespace {

bool switchRequested = false;

// The flags of a key message's lParam (its high word).
WORD keyFlags(LPARAM lParam) { return static_cast<WORD>((static_cast<DWORD>(lParam) >> 16) & 0xFFFF); }

}  // namespace

bool takeScreenModeSwitch() {
    const bool requested = switchRequested;
    switchRequested = false;
    return requested;
}

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: PostQuitMessage(0); return 0;
        case WM_SYSCOMMAND:
            // The whole wParam, low four bits included: only the exact requests are swallowed.
            if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
            break;
        case WM_SYSKEYDOWN:
        case WM_KEYDOWN: {
            // One switch per press: a held key's repeats do nothing.
            const WORD flags = keyFlags(lParam);
            const bool altEnter = message == WM_SYSKEYDOWN && wParam == VK_RETURN && (flags & KF_ALTDOWN);
            if ((altEnter || wParam == VK_F11) && !(flags & KF_REPEAT)) {
                switchRequested = true;
                return 0;
            }
            break;
        }
        case WM_SYSCHAR:
            // The character Alt+Enter makes: the system would answer it with a beep (no menu has it).
            if (wParam == VK_RETURN) return 0;
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
