// The draw queue and its execution.
//
// A draw is processed at once up to set-up (vertices, clipping, triangle set-up), so later
// state or buffer changes cannot affect it; its pixel state is captured and its texture held by
// a bind count until the queue has run. finish() runs the queue in draw order; with two threads
// each takes alternate bands of rows, so every pixel still receives its draws in order.
#include "platform/soft/renderer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/soft/buffers.h"
#include "platform/soft/clip.h"
#include "platform/soft/pixel_state.h"
#include "platform/soft/raster.h"
#include "platform/soft/setup.h"
#include "platform/soft/shade_span_avx2.h"
#include "platform/soft/texture.h"
#include "platform/soft/vertex_pipeline.h"

namespace platform::soft {

namespace {

// Below this many covered rows × width in the queue, a second thread costs more than it saves.
constexpr long long kThreadedPixels = 64 * 1024;
// Beyond the guard band of any target up to 4096 pixels: such a vertex came from bad data.
constexpr float kMaxScreenCoordinate = 1.0e6f;

bool allInside(const ClipVertex& v) {
    return v.z >= 0.0f && v.z <= v.w && v.x <= kGuardBand * v.w && -v.x <= kGuardBand * v.w &&
           v.y <= kGuardBand * v.w && -v.y <= kGuardBand * v.w;
}

}  // namespace

struct Renderer::Impl {
    explicit Impl(RenderTarget& t) : target(t) {}
    ~Impl() {
        if (worker.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                quit = true;
            }
            wake.notify_all();
            worker.join();
        }
        release();
    }

    RenderTarget& target;
    int threads = std::thread::hardware_concurrency() > 1 ? 2 : 1;
    bool vector = true;
    DrawScale scale;
    std::vector<PixelState> states;
    std::vector<Triangle> triangles;
    std::vector<SoftTexture*> held;
    long long queuedPixels = 0;

    // Per-draw scratch: transformed vertices by index, stamped with the draw that made them.
    std::vector<ClipVertex> transformed;
    std::vector<std::uint32_t> stamp;
    std::uint32_t drawStamp = 0;

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake, done;
    bool jobPending = false, jobDone = false, quit = false;

    void release() {
        for (SoftTexture* t : held) t->unbind();
        held.clear();
        states.clear();
        triangles.clear();
        queuedPixels = 0;
    }

    void runBand(int band, int bandCount) {
        for (const Triangle& t : triangles) rasterizeTriangle(t, states[t.state], target, band, bandCount);
    }

    void workerLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return jobPending || quit; });
            if (quit) return;
            jobPending = false;
            lock.unlock();
            runBand(1, 2);
            lock.lock();
            jobDone = true;
            done.notify_one();
        }
    }

    void emit(const ClipVertex* polygon, int count, Cull cull, int stateIndex) {
        ScreenVertex screen[kMaxClipVertices];
        for (int i = 0; i < count; ++i) {
            if (!(polygon[i].w > 1.0e-20f)) return;  // touches the eye: nothing to draw
            screen[i] = toScreen(polygon[i], target.width, target.height);
        }
        emitScreen(screen, count, cull, stateIndex);
    }

    void emitScreen(const ScreenVertex* screen, int count, Cull cull, int stateIndex) {
        for (int i = 0; i < count; ++i) {
            // Non-finite input (NaN or infinite vertex data) would overflow the fixed-point edges.
            const ScreenVertex& v = screen[i];
            if (!(std::fabs(v.x) < kMaxScreenCoordinate && std::fabs(v.y) < kMaxScreenCoordinate &&
                  std::isfinite(v.z) && std::isfinite(v.q)))
                return;
        }
        for (int i = 1; i + 1 < count; ++i) {
            Triangle t;
            if (!setupTriangle(screen[0], screen[i], screen[i + 1], cull, target.height, t)) continue;
            t.state = stateIndex;
            queuedPixels += static_cast<long long>(t.rowLast - t.rowFirst + 1) * target.width;
            triangles.push_back(t);
        }
    }
};

Renderer::Renderer(RenderTarget& target) : impl_(std::make_unique<Impl>(target)) {}
Renderer::~Renderer() = default;

void Renderer::setDrawScale(const DrawScale& scale) { impl_->scale = scale; }
void Renderer::setThreads(int threads) { impl_->threads = threads; }
void Renderer::setVectorPipeline(bool on) { impl_->vector = on; }
int Renderer::threads() const { return impl_->threads; }

bool Renderer::draw(const DeviceState& s, const DrawCall& call) {
    Impl& r = *impl_;
    if (!s.stream || !s.indices) return false;
    VertexLayout layout;
    if (!decodeFvf(s.fvf, layout) || s.streamStride < static_cast<UINT>(layout.size)) return false;

    // Index list for the primitive type.
    std::uint64_t indexCount;  // 64-bit: a huge primitive count must not wrap round
    switch (call.type) {
        case D3DPT_TRIANGLELIST: indexCount = std::uint64_t{call.primCount} * 3; break;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: indexCount = std::uint64_t{call.primCount} + 2; break;
        default: return false;
    }
    const auto& indexBytes = s.indices->bytes();
    const std::size_t indexSize = s.indices->format() == D3DFMT_INDEX32 ? 4 : 2;
    const std::uint64_t indicesInBuffer = indexBytes.size() / indexSize;
    if (call.startIndex > indicesInBuffer || indexCount > indicesInBuffer - call.startIndex) return false;
    const auto& vertexBytes = s.stream->bytes();
    const std::size_t stride = s.streamStride;
    const std::size_t available = vertexBytes.size() > s.streamOffset ? vertexBytes.size() - s.streamOffset : 0;
    const std::size_t vertexCount = available >= static_cast<std::size_t>(layout.size)
                                        ? (available - static_cast<std::size_t>(layout.size)) / stride + 1
                                        : 0;
    auto indexAt = [&](std::uint64_t i) -> long long {
        const std::uint8_t* p = indexBytes.data() + (call.startIndex + i) * indexSize;
        const std::uint32_t v = indexSize == 4 ? static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                                     static_cast<std::uint32_t>(p[3]) << 24
                                               : static_cast<std::uint32_t>(p[0] | p[1] << 8);
        return static_cast<long long>(v) + call.baseVertexIndex;
    };
    // Every referenced vertex must lie in the buffer; a draw that reads past it is refused whole.
    for (std::uint64_t i = 0; i < indexCount; ++i) {
        const long long v = indexAt(i);
        if (v < 0 || static_cast<std::size_t>(v) >= vertexCount) return false;
    }

    SoftTexture* texture = s.textures[0];
    PixelState pixel = capturePixelState(s, texture, !r.target.depth.empty());
    pixel.avx2 = pixel.avx2 && r.vector;
    const D3DMATRIX m = multiplyMatrices(multiplyMatrices(s.world, s.view), s.projection);
    const bool lighting = s.render[D3DRS_LIGHTING] != 0;
    Cull cull = Cull::None;
    if (s.render[D3DRS_CULLMODE] == D3DCULL_CCW) cull = Cull::CounterClockwise;
    if (s.render[D3DRS_CULLMODE] == D3DCULL_CW) cull = Cull::Clockwise;

    if (r.transformed.size() < vertexCount) {
        r.transformed.resize(vertexCount);
        r.stamp.assign(vertexCount, 0);
    }
    if (++r.drawStamp == 0) {  // stamps wrapped: forget them all
        std::fill(r.stamp.begin(), r.stamp.end(), 0);
        r.drawStamp = 1;
    }
    auto vertex = [&](long long index) -> const ClipVertex& {
        const auto i = static_cast<std::size_t>(index);
        if (r.stamp[i] != r.drawStamp) {
            r.transformed[i] = transformVertex(vertexBytes.data() + s.streamOffset + i * stride, layout, m, lighting);
            r.stamp[i] = r.drawStamp;
        }
        return r.transformed[i];
    };

    const int stateIndex = static_cast<int>(r.states.size());
    const std::size_t before = r.triangles.size();
    for (UINT prim = 0; prim < call.primCount; ++prim) {
        UINT i0, i1, i2;
        if (call.type == D3DPT_TRIANGLELIST) {
            i0 = prim * 3, i1 = i0 + 1, i2 = i0 + 2;
        } else if (call.type == D3DPT_TRIANGLESTRIP) {
            // Odd triangles of a strip are walked backwards to keep one winding.
            i0 = prim, i1 = prim + 1 + (prim & 1), i2 = prim + 2 - (prim & 1);
        } else {
            i0 = 0, i1 = prim + 1, i2 = prim + 2;
        }
        if (layout.pretransformed) {
            const std::uint8_t* base = vertexBytes.data() + s.streamOffset;
            const ScreenVertex tri[3] = {pretransformedVertex(base + indexAt(i0) * stride, layout, r.scale),
                                         pretransformedVertex(base + indexAt(i1) * stride, layout, r.scale),
                                         pretransformedVertex(base + indexAt(i2) * stride, layout, r.scale)};
            r.emitScreen(tri, 3, cull, stateIndex);
            continue;
        }
        const ClipVertex a = vertex(indexAt(i0)), b = vertex(indexAt(i1)), c = vertex(indexAt(i2));
        if (allInside(a) && allInside(b) && allInside(c)) {
            const ClipVertex tri[3] = {a, b, c};
            r.emit(tri, 3, cull, stateIndex);
        } else {
            ClipVertex polygon[kMaxClipVertices];
            const int n = clipTriangle(a, b, c, polygon);
            if (n >= 3) r.emit(polygon, n, cull, stateIndex);
        }
    }
    if (r.triangles.size() != before) {
        r.states.push_back(pixel);
        if (pixel.usesTexture) {
            texture->bind();
            r.held.push_back(texture);
        }
    }
    return true;
}

void Renderer::finish() {
    Impl& r = *impl_;
    if (r.triangles.empty()) return;
    if (r.threads > 1 && r.queuedPixels >= kThreadedPixels && !r.worker.joinable()) {
        try {
            r.worker = std::thread([&r] { r.workerLoop(); });
        } catch (const std::system_error&) {
            r.threads = 1;  // no second thread to be had: draw alone from now on
        }
    }
    if (r.threads > 1 && r.queuedPixels >= kThreadedPixels) {
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.jobPending = true;
            r.jobDone = false;
        }
        r.wake.notify_one();
        r.runBand(0, 2);
        std::unique_lock<std::mutex> lock(r.mutex);
        r.done.wait(lock, [&] { return r.jobDone; });
    } else {
        r.runBand(0, 1);
    }
    r.release();
}

}  // namespace platform::soft
