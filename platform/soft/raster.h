// Scan conversion: walks a set-up triangle row by row, finds each row's covered span from the
// edge functions, and shades the span.
#pragma once

#include "platform/soft/pixel_state.h"
#include "platform/soft/render_target.h"
#include "platform/soft/setup.h"

namespace platform::soft {

// Draws the rows rowFirst..rowLast of the triangle (clipped to the triangle's own rows).
void rasterizeTriangle(const Triangle& triangle, const PixelState& state, RenderTarget& target, int rowFirst,
                       int rowLast);

// The covered pixels of row `y` are xFirst..xLast (inclusive), clipped to 0..width−1; false
// when there are none.
bool rowSpan(const Triangle& triangle, int y, int width, int& xFirst, int& xLast);

// Shades pixels xFirst..xLast of row y.
void shadeSpan(const Triangle& triangle, const PixelState& state, RenderTarget& target, int y, int xFirst, int xLast);

}  // namespace platform::soft
