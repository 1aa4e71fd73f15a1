// The device's back buffer (X8R8G8B8, the X byte kept at 0xFF) and the depth of its D24S8
// depth-stencil buffer, as 24-bit integers in 32-bit words. The device has no stencil test and
// the buffer cannot be locked, so nothing could read a stencil plane: none is kept, and clearing
// the stencil writes nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::soft {

constexpr std::uint32_t kDepthMax = 0xFFFFFFu;  // D24: 1.0

struct RenderTarget {
    int width = 0, height = 0;
    std::vector<std::uint32_t> color;  // width × height, row-major
    std::vector<std::uint32_t> depth;  // empty when the device has no depth buffer
    // Rows whose depth is all kDepthMax though their memory was not written: a clear to the far
    // plane over whole rows (every frame's) only marks them, and a draw that tests depth without
    // writing it reads farRow there. A draw that writes depth, or a clear of part of the row,
    // writes the row out first. A row lies in one band, so one thread at a time touches its mark.
    std::vector<std::uint8_t> depthAtFar;  // per row
    std::vector<std::uint32_t> farRow;     // width × kDepthMax

    void allocate(int w, int h, bool withDepth) {
        width = w;
        height = h;
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        color.assign(n, 0xFF000000u);
        depth.assign(withDepth ? n : 0, kDepthMax);
        depthAtFar.assign(withDepth ? static_cast<std::size_t>(h) : 0, 0);
        farRow.assign(withDepth ? static_cast<std::size_t>(w) : 0, kDepthMax);
    }

    // Row y's depth for a draw that writes it (`writes`) or only reads it.
    std::uint32_t* depthRow(int y, bool writes) {
        std::uint32_t* row = depth.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (depthAtFar[static_cast<std::size_t>(y)]) {
            if (!writes) return farRow.data();
            std::fill_n(row, width, kDepthMax);
            depthAtFar[static_cast<std::size_t>(y)] = 0;
        }
        return row;
    }

    std::uint32_t depthAt(int x, int y) const {
        return depthAtFar[static_cast<std::size_t>(y)] ? kDepthMax
                                                       : depth[static_cast<std::size_t>(y) * width + x];
    }
};

}  // namespace platform::soft
