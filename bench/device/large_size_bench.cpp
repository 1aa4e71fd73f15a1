// The tunnel's heaviest frame drawn at large sizes (platform/draw_size.h) with one and with two
// drawing threads: the demo's own scene code on the software device, its 640 × 480 back buffer
// drawn at 640 × 480 (for reference), 1440 × 1080 (a 1920 × 1080 screen's 4:3) and 2880 × 2160
// (4K's). The glow picture is the real one from the build tree's data.dat.
//
// The heaviest frame: timing the drawing thread's CPU time for every 1/60 s of one 14 s flight of
// the squares (the tunnel repeats every flight) at 640 × 480, three times, the slowest frames
// came out around music time 70.3 s (8.3 s into a flight), when the nearest squares fill the view
// and the far ones are still inside the fog end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "assets/texture_cache.h"
#include "demo/frame.h"
#include "demo/scene_data.h"
#include "demo/schedule.h"
#include "demo/setup_steps.h"
#include "render/gdevice.h"
#include "tests/support/soft_device_fixture.h"

namespace {

constexpr float kHeaviest = 70.3f;

struct TunnelAtSize {
    TunnelAtSize(int threads, int width, int height)
        : holder(640, 480, fixtures::SoftDeviceOptions{.renderThreads = threads, .drawSize = {width, height, false}}) {
        gDevice = holder.device;
        buildKeyTracks(data);
        data.quadMesh = buildQuadMesh();
        setFixedDeviceState();
        data.screenProjection = buildScreenProjection();
        data.textures.glowTexture = textures.get("glowie.jpg", gDevice);
        statusSink = std::fopen("/dev/null", "w");
        drawDemoFrame(data, schedule, 0.0f, statusSink);  // the title card leaves lighting off, as in every run
    }
    ~TunnelAtSize() {
        if (statusSink) std::fclose(statusSink);
        data.quadMesh.reset();
        gDevice = nullptr;
    }

    fixtures::SoftDevice holder;
    TextureCache textures;  // this device's own: a texture is bound only on the device that made it
    SceneData data;
    Schedule schedule;
    std::FILE* statusSink = nullptr;
};

void BM_TunnelHeaviestFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    TunnelAtSize t(static_cast<int>(state.range(2)), width, height);
    if (!t.data.textures.glowTexture) {
        state.SkipWithError("glowie.jpg not found: run from the build tree");
        return;
    }
    for (auto _ : state) {
        drawDemoFrame(t.data, t.schedule, kHeaviest, t.statusSink);
        t.holder.device->Present(nullptr, nullptr, nullptr, nullptr);  // no window: draws out the frame only
    }
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(width) * height * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_TunnelHeaviestFrame)
    ->ArgNames({"width", "height", "threads"})
    ->Args({640, 480, 1})
    ->Args({640, 480, 2})
    ->Args({1440, 1080, 1})
    ->Args({1440, 1080, 2})
    ->Args({2880, 2160, 1})
    ->Args({2880, 2160, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // The textures come from data.dat in the build tree, as the demo finds them.
    if (chdir(DEMO_BUILD_DIR) != 0) std::perror("chdir " DEMO_BUILD_DIR);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
