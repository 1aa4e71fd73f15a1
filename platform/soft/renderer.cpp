// The draw queue and its execution.
//
// A draw is processed at once up to set-up (vertices, clipping, triangle set-up), so later
// state or buffer changes cannot affect it; its pixel state is captured and its texture held by
// a bind count until the queue has run. Clears join the queue in their place among the draws.
// Each queued triangle or clear is filed under every band of kBandRows rows it touches, so a
// band is drawn by walking its own list in queue order: every pixel receives its draws in order
// whichever thread draws its band, and one thread and two give the same picture.
//
// finish() hands the bands out one at a time through one atomic word, first come first served:
// the device's thread takes bands from the top as soon as it has queued the job, the worker from
// the bottom as soon as it is awake. Work that is uneven over the rows, or a worker that wakes late, is thus evened out by
// the other thread taking more bands, and drawing band by band keeps each band's pixels in cache
// while all the triangles over it are drawn. The worker is woken at a frame's first command and
// spins a moment after each job before it parks, as a parked thread takes tens of microseconds
// to wake.
#include "platform/soft/renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Bands of 8 rows: the two threads end a job within one band of each other, and a band costs
// little beyond its rows (a walk of its list and one compare-and-swap).
constexpr int kBandShift = 3;
constexpr int kBandRows = 1 << kBandShift;

// How long the worker stays awake after a job, or after a frame's first command, waiting for
// the next job before it parks.
constexpr auto kLinger = std::chrono::microseconds(200);
constexpr auto kSpinInPlace = std::chrono::microseconds(50);

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Clears store four values at a time where the processor has SSE2 (every x86-64); the plain
// loop stores one value per instruction.
inline void fillWords(std::uint32_t* p, std::size_t n, std::uint32_t value) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (; n >= 8; n -= 8, p += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), v);
    }
#endif
    std::fill(p, p + n, value);
}

// A queued command in a band's list: the index of a triangle, or of a clear with kClearBit set.
constexpr std::uint32_t kClearBit = 0x80000000u;

// The job word: generation (high 32 bits), then the bands not yet handed out, top..bottom − 1
// (16 bits each). A thread takes a band by moving `top` down or `bottom` up with one
// compare-and-swap, so a worker that wakes after the job is done, or into a later job, can never
// take a band twice.
constexpr std::uint32_t kMaxJobBands = 0xFFFF;
std::uint64_t jobWord(std::uint32_t generation, std::uint32_t top, std::uint32_t bottom) {
    return std::uint64_t{generation} << 32 | std::uint64_t{top} << 16 | bottom;
}

struct ClearCommand {
    int x1, y1, x2, y2;  // clipped to the target, not empty
    DWORD flags;
    std::uint32_t color, depth;
};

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
    std::vector<ClearCommand> clears;
    std::vector<std::vector<std::uint32_t>> bins;  // per band: its commands in queue order
    std::vector<SoftTexture*> held;
    long long queuedPixels = 0;

    // Per-draw scratch: transformed vertices by index, stamped with the draw that made them.
    std::vector<ClipVertex> transformed;
    std::vector<std::uint32_t> stamp;
    std::uint32_t drawStamp = 0;

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    std::uint32_t posted = 0;  // the last job generation the worker was woken for
    std::uint32_t primed = 0;  // frames begun: counted to wake the worker early
    bool primedQueue = false;  // the worker has been woken for the queue being built
    bool quit = false;
    std::uint32_t generation = 0;
    std::atomic<std::uint64_t> job{0};
    std::atomic<int> bandsLeft{0};  // of the current job, not yet drawn

    int bandCount() const { return (target.height + kBandRows - 1) >> kBandShift; }

    void release() {
        for (SoftTexture* t : held) t->unbind();
        held.clear();
        states.clear();
        triangles.clear();
        clears.clear();
        for (auto& bin : bins) bin.clear();
        queuedPixels = 0;
        primedQueue = false;
    }

    void file(std::uint32_t command, int rowFirst, int rowLast) {
        if (bins.size() < static_cast<std::size_t>(bandCount())) bins.resize(static_cast<std::size_t>(bandCount()));
        for (int band = rowFirst >> kBandShift; band <= rowLast >> kBandShift; ++band)
            bins[static_cast<std::size_t>(band)].push_back(command);
    }

    void clearRows(const ClearCommand& c, int rowFirst, int rowLast) {
        const auto width = static_cast<std::size_t>(target.width);
        const int first = std::max(rowFirst, c.y1), last = std::min(rowLast, c.y2 - 1);
        const auto count = static_cast<std::size_t>(c.x2 - c.x1);
        for (int y = first; y <= last; ++y) {
            const std::size_t start = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(c.x1);
            if (c.flags & D3DCLEAR_TARGET) fillWords(target.color.data() + start, count, c.color);
            if (c.flags & D3DCLEAR_ZBUFFER) {
                if (c.depth == kDepthMax && count == width)
                    target.depthAtFar[static_cast<std::size_t>(y)] = 1;  // render_target.h
                else
                    fillWords(target.depthRow(y, true) + c.x1, count, c.depth);
            }
        }
    }

    void runBand(int band) {
        const int rowFirst = band << kBandShift;
        const int rowLast = std::min(rowFirst + kBandRows, target.height) - 1;
        for (const std::uint32_t command : bins[static_cast<std::size_t>(band)]) {
            if (command & kClearBit) {
                clearRows(clears[command & ~kClearBit], rowFirst, rowLast);
            } else {
                const Triangle& t = triangles[command];
                rasterizeTriangle(t, states[static_cast<std::size_t>(t.state)], target, rowFirst, rowLast);
            }
        }
    }

    // Takes bands of the current job until none is left: the device's thread from the top, the
    // worker from the bottom, so each keeps drawing about the same rows frame after frame and
    // finds them still in its own cache. The thread that completes the last band wakes the one
    // waiting for the job to end.
    void takeBands(bool fromBottom) {
        std::uint64_t word = job.load(std::memory_order_acquire);
        for (;;) {
            const auto top = static_cast<std::uint32_t>(word >> 16 & 0xFFFF);
            const auto bottom = static_cast<std::uint32_t>(word & 0xFFFF);
            if (top >= bottom) return;
            const std::uint64_t taken = fromBottom ? word - 1 : word + (1u << 16);
            if (!job.compare_exchange_weak(word, taken, std::memory_order_acquire, std::memory_order_acquire)) continue;
            runBand(static_cast<int>(fromBottom ? bottom - 1 : top));
            if (bandsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) bandsLeft.notify_one();
            word = job.load(std::memory_order_acquire);
        }
    }

    static bool hasFreeBands(std::uint64_t word) { return (word >> 16 & 0xFFFF) < (word & 0xFFFF); }

    // Takes the bands of every job that is posted within kLinger of the last one (or of the
    // call): waking a parked thread takes longer than a band, so a worker that has just drawn,
    // or that knows a frame is being queued, stays awake a moment for the next job.
    void linger() {
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            if (hasFreeBands(job.load(std::memory_order_acquire))) {
                takeBands(true);
                since = std::chrono::steady_clock::now();
                continue;
            }
            const auto waited = std::chrono::steady_clock::now() - since;
            if (waited >= kLinger) return;
            // In place at first (the next job of back-to-back frames comes within microseconds),
            // then yielding: on a busy machine the time goes to whoever is waiting for the
            // processor, the device's own thread perhaps.
            if (waited < kSpinInPlace) {
                cpuRelax();
            } else {
                std::this_thread::yield();
            }
        }
    }

    void workerLoop() {
        std::uint32_t seenPosted = 0, seenPrimed = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // A job posted before this point has its bands in `job` already (it is stored
            // before `posted` moves on), so nothing is missed by parking here.
            seenPosted = posted;
            seenPrimed = primed;
            wake.wait(lock, [&] {
                return quit || posted != seenPosted || primed != seenPrimed ||
                       hasFreeBands(job.load(std::memory_order_acquire));
            });
            if (quit) return;
            lock.unlock();
            linger();
            lock.lock();
        }
    }

    // The first command of a frame: wake the worker now, so that it is awake when the job comes.
    void prime() {
        if (primedQueue || threads < 2 || !worker.joinable()) return;
        primedQueue = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++primed;
        }
        wake.notify_one();
    }

    // Draws every band of the queue, with the worker when there is one.
    void runQueue(bool together) {
        const int count = bandCount();
        if (!together || count > static_cast<int>(kMaxJobBands)) {
            for (int band = 0; band < count && static_cast<std::size_t>(band) < bins.size(); ++band) runBand(band);
            return;
        }
        if (bins.size() < static_cast<std::size_t>(count)) bins.resize(static_cast<std::size_t>(count));
        // No band of the last job is still being drawn, so nothing else touches bandsLeft now.
        bandsLeft.store(count, std::memory_order_relaxed);
        job.store(jobWord(++generation, 0, static_cast<std::uint32_t>(count)), std::memory_order_release);
        {
            std::lock_guard<std::mutex> lock(mutex);
            posted = generation;
        }
        wake.notify_one();
        takeBands(false);
        // The worker is at most a band behind by now: wait for it in place, since being woken
        // from a parked wait takes longer than a band; park only if it has stalled.
        const auto since = std::chrono::steady_clock::now();
        for (unsigned spins = 0; bandsLeft.load(std::memory_order_acquire) != 0; ++spins) {
            if ((spins & 63) == 63 && std::chrono::steady_clock::now() - since >= kLinger) break;
            cpuRelax();
        }
        for (int left; (left = bandsLeft.load(std::memory_order_acquire)) != 0;)
            bandsLeft.wait(left, std::memory_order_acquire);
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
            file(static_cast<std::uint32_t>(triangles.size()), t.rowFirst, t.rowLast);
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
    r.prime();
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

void Renderer::clear(int x1, int y1, int x2, int y2, DWORD flags, std::uint32_t color, std::uint32_t depth) {
    Impl& r = *impl_;
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, r.target.width), y2 = std::min(y2, r.target.height);
    if (x1 >= x2 || y1 >= y2 || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER))) return;
    r.prime();
    r.queuedPixels += static_cast<long long>(y2 - y1) * (x2 - x1);
    r.file(static_cast<std::uint32_t>(r.clears.size()) | kClearBit, y1, y2 - 1);
    r.clears.push_back(ClearCommand{x1, y1, x2, y2, flags, color, depth});
}

void Renderer::finish() {
    Impl& r = *impl_;
    if (r.triangles.empty() && r.clears.empty()) {
        r.primedQueue = false;
        return;
    }
    bool together = r.threads > 1 && r.queuedPixels >= kThreadedPixels;
    if (together && !r.worker.joinable()) {
        try {
            r.worker = std::thread([&r] { r.workerLoop(); });
        } catch (const std::system_error&) {
            r.threads = 1;  // no second thread to be had: draw alone from now on
            together = false;
        }
    }
    r.runQueue(together);
    r.release();
}

}  // namespace platform::soft
