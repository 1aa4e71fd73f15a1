/*
 * Drives frames until a quit. Each pass draws, presents to the hook's target, drains every pending
 * message, then runs the afterMessages hook and checks Escape.
 */
#include "shell/frame_loop.h"

void runFrameLoop(IDirect3DDevice9* device, const std::function<void()>& drawFrame, const FrameLoopHooks& hooks) {
    for (;;) {
        drawFrame();
        const RECT* target = hooks.presentTarget ? hooks.presentTarget() : nullptr;
        // Only a lost device throws; other Present results are ignored and the loop goes on.
        if (device->Present(nullptr, target, nullptr, nullptr) == D3DERR_DEVICELOST) throw "lost device";

        MSG message;
        bool quit = false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (message.message == WM_QUIT) {
                quit = true;
                break;
            }
        }
        if (quit) return;
        if (hooks.afterMessages) hooks.afterMessages();
        // Down now, or pressed since the last look (a press during loading counts).
        if (GetAsyncKeyState(VK_ESCAPE) != 0) return;
    }
}
