// The pixel pipeline of the common draws, eight pixels at a time with AVX2 where the processor
// has it: bilinear sampling of power-of-two wrapped levels with a point or no mip filter, a
// constant diffuse colour, modulate or select-texture (or no texture at all), optional fog, no
// blending or additive blending, a less-or-equal depth test or none. The arithmetic is the scalar pipeline's; only the
// interpolated coordinates may differ from it in their last bit.
#pragma once

#include "platform/soft/pixel_state.h"
#include "platform/soft/render_target.h"
#include "platform/soft/setup.h"

namespace platform::soft {

// Whether this processor has AVX2 and FMA; without them shadeSpanAvx2 always declines.
bool avx2Available();

// Whether draws with this state can take the AVX2 pipeline (set once per draw).
bool avx2Eligible(const PixelState& state);

// Shades pixels xFirst..xLast of row y; false when this processor or triangle cannot use the
// AVX2 pipeline (the caller then shades the span itself).
bool shadeSpanAvx2(const Triangle& triangle, const PixelState& state, RenderTarget& target, int y, int xFirst,
                   int xLast);

}  // namespace platform::soft
