// The drawing half of the device: turns an indexed draw into screen-space triangles with the
// pixel state they need, queues them, and rasterizes the queue into the render target when the
// device asks (end of scene, present, read-back, texture lock). Clears are queued with the draws.
// Queuing lets a large frame be split between threads by bands of rows while every pixel still
// sees the draws and clears in order.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/soft/device_state.h"
#include "platform/soft/render_target.h"
#include "platform/soft/vertex_pipeline.h"

namespace platform::soft {

struct DrawCall {
    D3DPRIMITIVETYPE type;
    INT baseVertexIndex;
    UINT minVertexIndex, numVertices, startIndex, primCount;
};

class Renderer {
public:
    explicit Renderer(RenderTarget& target);
    ~Renderer();

    // Queues the triangles of one draw. False when the draw cannot be made (nothing bound, an
    // index range outside the buffers, a primitive type other than triangle lists).
    bool draw(const DeviceState& state, const DrawCall& call);
    // Queues a clear of the pixels x1 <= x < x2, y1 <= y < y2 (clipped to the target) of the
    // planes `flags` names (D3DCLEAR_*), to the given values.
    void clear(int x1, int y1, int x2, int y2, DWORD flags, std::uint32_t color, std::uint32_t depth);
    // Rasterizes everything queued, then lets go of the textures the queue held.
    void finish();
    // Where the program's pixels lie on the target, for pre-transformed vertices (the device sets
    // it with the target's size).
    void setDrawScale(const DrawScale& scale);
    void setThreads(int threads);
    void setVectorPipeline(bool on);
    int threads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::soft
