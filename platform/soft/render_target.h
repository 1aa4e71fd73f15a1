// The device's back buffer (X8R8G8B8, the X byte kept at 0xFF) and the depth of its D24S8
// depth-stencil buffer, as 24-bit integers in 32-bit words. The device has no stencil test and
// the buffer cannot be locked, so nothing could read a stencil plane: none is kept, and clearing
// the stencil writes nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::soft {

struct RenderTarget {
    int width = 0, height = 0;
    std::vector<std::uint32_t> color;  // width × height, row-major
    std::vector<std::uint32_t> depth;  // empty when the device has no depth buffer

    void allocate(int w, int h, bool withDepth) {
        width = w;
        height = h;
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        color.assign(n, 0xFF000000u);
        depth.assign(withDepth ? n : 0, 0xFFFFFFu);
    }
};

constexpr std::uint32_t kDepthMax = 0xFFFFFFu;  // D24: 1.0

}  // namespace platform::soft
