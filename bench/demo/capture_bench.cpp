// Capture speed before encoding: the whole demo through its entry point in capture mode at 60
// frames per second into a sink that keeps nothing, timed frame by frame and reported per scene
// as milliseconds per frame and as a multiple of real time. Runs from the build tree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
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

// In a child process (the texture cache lives as long as the process): the demo captured to
// the end of the tunnel's first flight, milliseconds per frame for each scene; false on failure.
bool timeScenes(double (&perFrame)[4]) {
    // The demo's status lines go nowhere.
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    close(nowhere);
    TimingSink sink;
    const auto frames = static_cast<std::uint64_t>(scenes[3].end * fps);
    platform::capture::CaptureSession session(sink, sink, fps, frames);
    if (runDemo() != 0 || session.failed() || sink.presented.size() < frames) return false;
    for (int s = 0; s < 4; ++s) {
        const auto first = static_cast<size_t>(scenes[s].start * fps);
        const auto last = std::min(static_cast<size_t>(scenes[s].end * fps), sink.presented.size() - 1);
        perFrame[s] = std::chrono::duration<double, std::milli>(sink.presented[last] - sink.presented[first]).count() /
                      static_cast<double>(last - first);
    }
    return true;
}

void BM_CaptureScenes(benchmark::State& state) {
    std::filesystem::current_path(DEMO_BUILD_DIR);
    double perFrame[4] = {};
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            double ms[4] = {};
            const bool ok = timeScenes(ms) && write(pipeFds[1], ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
            _exit(ok ? 0 : 1);
        }
        const bool ok = read(pipeFds[0], perFrame, sizeof perFrame) == static_cast<ssize_t>(sizeof perFrame);
        close(pipeFds[0]);
        close(pipeFds[1]);
        waitpid(child, nullptr, 0);
        if (!ok) {
            state.SkipWithError("the demo failed: run from a build tree with data.dat");
            return;
        }
    }
    for (int s = 0; s < 4; ++s) {
        state.counters[std::string(scenes[s].name) + "_ms"] = perFrame[s];
        state.counters[std::string(scenes[s].name) + "_x_real_time"] = 1000.0 / fps / perFrame[s];
    }
}
BENCHMARK(BM_CaptureScenes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
