// The one process-wide device pointer. The entry point sets it once, right after the display
// device exists; meshes and scenes make all their device calls through it and never own it.
#pragma once

#include "platform/d3d9.h"

extern IDirect3DDevice9* gDevice;
