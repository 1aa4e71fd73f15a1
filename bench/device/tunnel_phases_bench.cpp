// The demo's own tunnel frames on the software device, phase by phase, with one and with two
// drawing threads. Each pass of the tunnel (14 s) goes through four phases:
//   far       0 – 3 s   all fifteen squares far off and small, mostly fogged;
//   approach  3 – 5.6 s the nearest square grows until it fills the screen;
//   through   5.6 – 10 s squares pass the viewer one by one, the stack behind still dense;
//   last      10 – 14 s the last few squares, each filling the screen as it passes.
// An iteration draws the frames of one phase 0.2 s apart (demo frames: clear, begin, the
// scene, end); the counter `frame` is the phase's mean frame time. The glow texture is painted
// here the way the asset generator paints it, 256 × 256 with its mip chain, as the demo loads it.
//
// BM_TunnelPhase/phase/threads/height: height 480 is the demo's 640 × 480; 2160 draws the same
// frames at 2880 × 2160.
// BM_TunnelPhaseBusyPartner/phase/height: one thread while another process draws the same
// frames on the other core; 2 × threads:1 / this is the most two threads could gain here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/device/busy_partner.h"
#include "demo/frame.h"
#include "demo/scene_data.h"
#include "demo/schedule.h"
#include "demo/setup_steps.h"
#include "platform/d3d9.h"
#include "render/gdevice.h"
#include "tests/support/soft_device_fixture.h"

namespace {

struct Phase {
    float from, to;  // seconds into the tunnel
};
constexpr Phase kPhases[] = {{0.0f, 3.0f}, {3.0f, 5.6f}, {5.6f, 10.0f}, {10.0f, 14.0f}};
constexpr float kFrameStep = 0.2f;

std::uint32_t glowTexel(int x, int y, int size) {
    const float u = (2.0f * static_cast<float>(x) + 1.0f) / static_cast<float>(size) - 1.0f;
    const float v = (2.0f * static_cast<float>(y) + 1.0f) / static_cast<float>(size) - 1.0f;
    const float box = std::max(std::fabs(u), std::fabs(v));
    const float d = std::fabs(box - 0.72f);
    const float line = std::exp(-std::pow(d / 0.03f, 2.0f));
    const float glow = std::exp(-d / 0.09f);
    const float fill = box < 0.72f ? 0.12f * std::exp(-(0.72f - box) / 0.25f) : 0.0f;
    const float fade = std::clamp((0.98f - box) / 0.1f, 0.0f, 1.0f);
    auto channel = [&](float core, float halo, float inner) {
        const float c = (core * 0.75f * line + halo * 0.45f * glow + inner * fill) * fade;
        return static_cast<std::uint32_t>(std::clamp(c * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    return 0xFF000000u | channel(0.91f, 0.24f, 0.48f) << 16 | channel(0.96f, 0.55f, 0.24f) << 8 |
           channel(1.0f, 1.0f, 1.0f);
}

struct TunnelBench {
    TunnelBench(int threads, int height)
        : holder(static_cast<UINT>(height * 4 / 3), static_cast<UINT>(height), {.renderThreads = threads}) {
        gDevice = holder.device;
        buildKeyTracks(data);
        data.quadMesh = buildQuadMesh();
        setFixedDeviceState();
        data.screenProjection = buildScreenProjection();
        glow = fixtures::makeTextureChain(holder.device, 256, 256, [](UINT level, UINT x, UINT y) {
            return glowTexel(static_cast<int>(x), static_cast<int>(y), 256 >> level);
        });
        data.textures.glowTexture = glow;
        status = std::fopen("/dev/null", "w");
        // The title card's frame first: the tunnel inherits its state (lighting off).
        drawDemoFrame(data, schedule, 0.0f, status);
    }
    ~TunnelBench() {
        std::fclose(status);
        data.quadMesh.reset();
        glow->Release();
        gDevice = nullptr;
    }
    void frame(float tunnelTime) { drawDemoFrame(data, schedule, sceneStartTimes[2] + tunnelTime, status); }

    fixtures::SoftDevice holder;
    IDirect3DTexture9* glow = nullptr;
    SceneData data;
    Schedule schedule;
    std::FILE* status = nullptr;
};

std::vector<float> phaseTimes(int index) {
    const Phase phase = kPhases[index];
    std::vector<float> times;
    for (float t = phase.from; t < phase.to - 1e-3f; t += kFrameStep) times.push_back(t);
    return times;
}

void runPhase(benchmark::State& state, int threads, int height) {
    TunnelBench b(threads, height);
    const std::vector<float> times = phaseTimes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (float t : times) b.frame(t);
    }
    // Seconds per frame.
    state.counters["frame"] = benchmark::Counter(static_cast<double>(times.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TunnelPhase(benchmark::State& state) {
    runPhase(state, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
}

void BM_TunnelPhaseBusyPartner(benchmark::State& state) {
    const int phase = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    bench::BusyPartner partner([phase, height] {
        auto b = std::make_shared<TunnelBench>(1, height);
        return std::function<void()>([b, times = phaseTimes(phase)] {
            for (float t : times) b->frame(t);
        });
    });
    if (!partner.running()) {
        state.SkipWithError("fork failed");
        return;
    }
    runPhase(state, 1, height);
}

void phaseArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"phase", "threads", "height"});
    for (int height : {480, 2160})
        for (int phase = 0; phase < 4; ++phase)
            for (int threads : {1, 2}) b->Args({phase, threads, height});
}

void partnerArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"phase", "height"});
    for (int height : {480, 2160})
        for (int phase = 0; phase < 4; ++phase) b->Args({phase, height});
}

}  // namespace

BENCHMARK(BM_TunnelPhase)->Apply(phaseArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TunnelPhaseBusyPartner)->Apply(partnerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
