// The window procedure of class "d3d9": a close request ends the run through WM_QUIT (teardown
// destroys the window, not this), and the screen saver and monitor power-down stay away.
#pragma once

#include "platform/win32.h"

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
