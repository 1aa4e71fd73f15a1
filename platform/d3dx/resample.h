// Level 0: the picture stretched over a whole width × height texture level, in the picture's
// own format, so that texture coordinates 0..1 span the entire picture in both directions.
//
// Filters (low byte of a D3DX_FILTER value): TRIANGLE and LINEAR resample with a triangle
// (tent) kernel, BOX with a box kernel, both widened by the scale when shrinking, edges clamped,
// channels filtered independently on their stored values; POINT takes the nearest texel; NONE
// copies the picture unscaled into the top-left corner and clears the rest. The triangle kernel
// on 8-bit channels is our fixed-point pass (triangle_resample.h); the rest is stb_image_resize.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3dx/picture.h"

namespace platform::d3dx {

// False for an unknown filter or when working memory is not there.
bool resamplePicture(const Picture& picture, DWORD filterKind, std::uint8_t* target, size_t targetPitch, UINT width,
                     UINT height);

}  // namespace platform::d3dx
