// The frame loop: draw, present, drain the message queue, and stop on WM_QUIT or Escape.
// Nothing else ends it, and it never sleeps: Present sets the pace.
#pragma once

#include <functional>

#include "platform/d3d9.h"

// Runs until the user quits. A lost device on Present throws "lost device".
void runFrameLoop(IDirect3DDevice9* device, const std::function<void()>& drawFrame);
