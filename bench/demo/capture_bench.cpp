// Capture speed before encoding: the whole demo through its entry point in capture mode at 60
// frames per second into a sink that keeps nothing, timed frame by frame and reported per scene
// as milliseconds per frame and as a multiple of real time. Runs from the build tree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/capture/capture_mode.h"
#include "shell/entry.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned fps = 60;

struct TimingSink : platform::capture::FrameSink, platform::capture::SoundSink {
    std::vector<Clock::time_point> presented;
    bool frame(const std::uint32_t*, int, int, int) override {
        presented.push_back(Clock::now());
        return true;
    }
    bool sound(const std::uint8_t*, std::size_t) override { return true; }
};

struct Scene {
    const char* name;
    double start, end;  // music seconds
};
const Scene scenes[] = {{"title", 0.5, 10.7}, {"zoom", 10.8, 14.7}, {"slideshow", 14.8, 47.9}, {"tunnel", 48.1, 62.0}};

void BM_CaptureScenes(benchmark::State& state) {
    std::filesystem::current_path(DEMO_BUILD_DIR);
    // The demo's status lines go nowhere while it runs; the report needs standard output back.
    std::fflush(stdout);
    const int console = dup(1);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    close(nowhere);
    double perFrame[4] = {};
    for (auto _ : state) {
        TimingSink sink;
        const auto frames = static_cast<std::uint64_t>(scenes[3].end * fps);
        {
            platform::capture::CaptureSession session(sink, sink, fps, frames);
            const int result = runDemo();
            std::fflush(stdout);
            if (result != 0 || session.failed()) {
                dup2(console, 1);
                state.SkipWithError("the demo failed: run from a build tree with data.dat");
                return;
            }
        }
        for (int s = 0; s < 4; ++s) {
            const auto first = static_cast<size_t>(scenes[s].start * fps);
            const auto last = std::min(static_cast<size_t>(scenes[s].end * fps), sink.presented.size() - 1);
            perFrame[s] = std::chrono::duration<double, std::milli>(sink.presented[last] - sink.presented[first]).count() /
                          static_cast<double>(last - first);
        }
    }
    dup2(console, 1);
    close(console);
    for (int s = 0; s < 4; ++s) {
        state.counters[std::string(scenes[s].name) + "_ms"] = perFrame[s];
        state.counters[std::string(scenes[s].name) + "_x_real_time"] = 1000.0 / fps / perFrame[s];
    }
}
// The texture cache lives for the process: one run per process.
BENCHMARK(BM_CaptureScenes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
