// The window procedure of class "d3d9": a close request ends the run through WM_QUIT (teardown
// destroys the window, not this), and the screen saver and monitor power-down stay away.
// Alt+Enter and F11 ask for a switch between full screen and a window; the frame loop carries it
// out between frames (takeScreenModeSwitch), where the device is not in use.
#pragma once

#include "platform/win32.h"

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether a switch was asked for since the last call (main thread only).
bool takeScreenModeSwitch();
