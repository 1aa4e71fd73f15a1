// The frame loop: draw, present, drain the message queue, and stop on WM_QUIT or Escape.
// Nothing else ends it, and it never sleeps: Present sets the pace.
#pragma once

#include <functional>

#include "platform/d3d9.h"

struct FrameLoopHooks {
    // Where Present puts the picture in the window (null: the whole client area).
    std::function<const RECT*()> presentTarget;
    // After the message queue is drained, before the Escape check: window changes asked for by
    // the messages (a full-screen switch) happen here, between frames.
    std::function<void()> afterMessages;
};

// Runs until the user quits. A lost device on Present throws "lost device".
void runFrameLoop(IDirect3DDevice9* device, const std::function<void()>& drawFrame, const FrameLoopHooks& hooks = {});
