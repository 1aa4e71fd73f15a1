// From start to the first frame of the title card: the display device, the music player, the
// asset requests (the music and twelve textures from data.dat), the tracks, the quad mesh and the
// fixed state, and the first frame drawn and presented. Every iteration is a fresh process, since
// the texture cache keeps what it loaded for the life of the process. Runs from the build tree.
//
// BM_StartToFirstFrameOneAfterAnother makes the same asset requests without reading ahead (the
// music, then each texture read, decoded and made in turn on the main thread), for comparison on
// the same machine and load. The CPU counters show where the asset stage's work went: the main
// thread's share of it, and the whole process's.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "assets/texture_cache.h"
#include "demo/asset_requests.h"
#include "demo/frame.h"
#include "demo/scene_data.h"
#include "demo/schedule.h"
#include "demo/setup_steps.h"
#include "music/music_player.h"
#include "platform/capture/capture_mode.h"
#include "shell/display_device.h"
#include "render/gdevice.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of each stage, in order, then the CPU time of the asset stage.
enum Stage { device, player, assets, rest, firstFrame, assetsMainCpu, assetsProcessCpu, stageCount };
const char* const stageNames[stageCount] = {"device_ms",
                                            "player_ms",
                                            "assets_ms",
                                            "tracks_mesh_state_ms",
                                            "first_frame_ms",
                                            "assets_main_cpu_ms",
                                            "assets_process_cpu_ms"};

double cpuMilliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The requests as they were made before reading ahead: in order, each on this thread.
void requestOneAfterAnother(MusicPlayer& player, SceneTextures& textures) {
    player.open("tolvane.ogg", 0.0f);
    const char* const photographs[8] = {"tolvane.jpg",  "tolvane2.jpg", "tolvane3.jpg", "tolvane.jpg",
                                        "tolvane4.jpg", "tolvane.jpg",  "tolvane.jpg",  "tolvane3.jpg"};
    for (int i = 0; i < 8; ++i) textures.photoTextures[i] = TextureCache::load(photographs[i], gDevice);
    textures.glowTexture = TextureCache::load("glowie.jpg", gDevice);
    TextureCache::load("crack.jpg", gDevice);
    textures.titleTexture = TextureCache::load("noe_kult.png", gDevice);
    TextureCache::load("tolvanelogo.png", gDevice);
}

struct NoFrames : platform::capture::FrameSink, platform::capture::SoundSink {
    bool frame(const std::uint32_t*, int, int, int) override { return true; }
    bool sound(const std::uint8_t*, std::size_t) override { return true; }
};

// In the child: the set-up as the demo does it, timed stage by stage.
void timeStartUp(double (&ms)[stageCount], bool readAhead) {
    NoFrames sink;
    platform::capture::CaptureSession session(sink, sink, 60, 1000);  // no display, no sound card
    auto mark = Clock::now();
    auto lap = [&mark](double& into) {
        const auto now = Clock::now();
        into = std::chrono::duration<double, std::milli>(now - mark).count();
        mark = now;
    };
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true);
    gDevice = display.device;
    lap(ms[device]);
    MusicPlayer music(display.window);
    lap(ms[player]);
    SceneData data;
    const double mainCpu = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    const double processCpu = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    if (readAhead)
        requestAssets(music, data.textures);
    else
        requestOneAfterAnother(music, data.textures);
    lap(ms[assets]);
    ms[assetsMainCpu] = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - mainCpu;
    ms[assetsProcessCpu] = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - processCpu;
    buildKeyTracks(data);
    data.quadMesh = buildQuadMesh();
    setFixedDeviceState();
    data.screenProjection = buildScreenProjection();
    music.start();
    lap(ms[rest]);
    Schedule schedule;
    std::FILE* console = std::fopen("/dev/null", "w");
    drawDemoFrame(data, schedule, music.time(), console);
    display.device->Present(nullptr, nullptr, nullptr, nullptr);
    lap(ms[firstFrame]);
    std::fclose(console);
}

void startToFirstFrame(benchmark::State& state, bool readAhead) {
    std::filesystem::current_path(DEMO_BUILD_DIR);
    double totals[stageCount] = {};
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            double ms[stageCount] = {};
            timeStartUp(ms, readAhead);
            const ssize_t written = write(pipeFds[1], ms, sizeof ms);
            _exit(written == sizeof ms ? 0 : 1);
        }
        double ms[stageCount] = {};
        const bool read_ok = read(pipeFds[0], ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        close(pipeFds[0]);
        close(pipeFds[1]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!read_ok) {
            state.SkipWithError("the start-up failed: run from a build tree with data.dat");
            return;
        }
        state.SetIterationTime(total);
        for (int s = 0; s < stageCount; ++s) totals[s] += ms[s];
    }
    for (int s = 0; s < stageCount; ++s)
        state.counters[stageNames[s]] = benchmark::Counter(totals[s] / static_cast<double>(state.iterations()));
}
void BM_StartToFirstFrame(benchmark::State& state) { startToFirstFrame(state, true); }
void BM_StartToFirstFrameOneAfterAnother(benchmark::State& state) { startToFirstFrame(state, false); }
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstFrameOneAfterAnother)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
