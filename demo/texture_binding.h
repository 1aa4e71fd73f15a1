// Binds a texture handle to stage 0 the way every scene does: an empty handle switches the stage
// off (the quad is then drawn in its plain diffuse colour) instead of failing.
#pragma once

#include "platform/d3d9.h"

// COLOROP then ALPHAOP: MODULATE with a texture, DISABLE without; then SetTexture(0, texture).
void bindTexture(IDirect3DTexture9* texture);
