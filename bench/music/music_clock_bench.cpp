// The music clock: what one reading costs (BM_MusicClock), and how smooth the SDL backend's
// cursor is against the monotonic clock when read once per 60 Hz frame (BM_SdlClockJitter).
// Both use SDL's dummy audio driver unless SDL_AUDIODRIVER says otherwise, so the SDL backend is
// measured on machines without sound hardware too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "music/music_player.h"
#include "platform/sound/sound_control.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_MusicClock(benchmark::State& state) {
    MusicPlayer player(nullptr);
    player.start();
    while (!player.playing) Sleep(1);
    float sum = 0;
    for (auto _ : state) {
        sum += player.time();
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(platform::sound::backendName(player.sound));
}
BENCHMARK(BM_MusicClock);

// Each reading is compared with the one a frame before: the cursor's step, in seconds, less the
// monotonic time between them. Reported in milliseconds: the median and largest deviation, and
// the cursor's speed over the whole run (1 = real time).
void BM_SdlClockJitter(benchmark::State& state) {
    constexpr DWORD ringSize = 176400;
    const auto frame = std::chrono::microseconds(16667);
    for (auto _ : state) {
        IDirectSound* device = nullptr;
        IDirectSoundBuffer* ring = nullptr;
        DirectSoundCreate(nullptr, &device, nullptr);
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        DSBUFFERDESC desc{
            sizeof(DSBUFFERDESC), DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, ringSize, 0, &format, {}};
        device->CreateSoundBuffer(&desc, &ring, nullptr);
        ring->Play(0, 0, DSBPLAY_LOOPING);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the loop settles

        // A reading is stamped with the middle of the monotonic times taken around it; one
        // during which this thread was preempted (the stamps more than 0.2 ms apart) says nothing
        // about the cursor and is skipped.
        auto read = [&](DWORD& cursor, Clock::time_point& stamp) {
            const Clock::time_point before = Clock::now();
            ring->GetCurrentPosition(&cursor, nullptr);
            const Clock::time_point after = Clock::now();
            stamp = before + (after - before) / 2;
            return after - before < std::chrono::microseconds(200);
        };
        std::vector<double> deviations;
        DWORD last = 0;
        Clock::time_point lastTime;
        read(last, lastTime);
        const Clock::time_point begin = lastTime;
        double travelled = 0;
        int skipped = 0;
        Clock::time_point next = begin + frame;
        for (int i = 0; i < 180; ++i, next += frame) {
            std::this_thread::sleep_until(next);
            DWORD now = 0;
            Clock::time_point nowTime;
            const bool clean = read(now, nowTime);
            const double step = static_cast<double>((now + ringSize - last) % ringSize) / 176400.0;
            const double elapsed = std::chrono::duration<double>(nowTime - lastTime).count();
            if (clean) {
                deviations.push_back(std::fabs(step - elapsed) * 1000);
            } else {
                ++skipped;
            }
            travelled += step;
            last = now;
            lastTime = nowTime;
        }
        const double seconds = std::chrono::duration<double>(lastTime - begin).count();
        ring->Release();
        state.SetLabel(platform::sound::backendName(device));
        device->Release();

        std::sort(deviations.begin(), deviations.end());
        state.counters["jitter_median_ms"] = deviations[deviations.size() / 2];
        state.counters["jitter_p95_ms"] = deviations[deviations.size() * 95 / 100];
        state.counters["jitter_max_ms"] = deviations.back();
        state.counters["speed"] = travelled / seconds;
        state.counters["skipped"] = skipped;
    }
}
BENCHMARK(BM_SdlClockJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
