// Linear table fog from eye-space depth, applied to colour before blending; alpha is kept.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/soft/color_math.h"

namespace platform::soft {

// Weight of the pixel's own colour, 0..256: (end − w) / (end − start), clamped to 0..1.
inline std::uint32_t fogWeight(float w, float fogEnd, float fogScale) {
    const float f = clampf((fogEnd - w) * fogScale, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(f * 256.0f + 0.5f);
}

inline std::uint32_t applyFog(std::uint32_t color, std::uint32_t fogColor, std::uint32_t weight) {
    return (lerpColor(fogColor, color, weight) & 0x00FFFFFFu) | (color & 0xFF000000u);
}

}  // namespace platform::soft
