// The texture formats the device stores, and their conversion to the A8R8G8B8 copy it samples.
// Sampling one format keeps the pixel loop free of per-format branches; 16-bit channels lose
// their low byte there, which the 8-bit back buffer would lose anyway.
#pragma once

#include <cstdint>

#include "platform/d3d9.h"

namespace platform::soft {

// Bytes per texel, or 0 for a format textures cannot have.
int bytesPerTexel(D3DFORMAT format);
bool formatHasAlpha(D3DFORMAT format);

// Converts `count` texels of `format` starting at `source` to A8R8G8B8 (alpha 255 where the
// format has none).
void convertRowToArgb(D3DFORMAT format, const std::uint8_t* source, std::uint32_t* destination, int count);

}  // namespace platform::soft
