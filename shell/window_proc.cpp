#include "shell/window_proc.h"

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: PostQuitMessage(0); return 0;
        case WM_SYSCOMMAND:
            // The whole wParam, low four bits included: only the exact requests are swallowed.
            if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
