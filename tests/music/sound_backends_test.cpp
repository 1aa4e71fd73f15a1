// The real-time backends: SDL under its dummy driver, and the silent fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/dsound.h"
#include "platform/sound/sound_control.h"

namespace sound = platform::sound;
using Clock = std::chrono::steady_clock;

namespace {

constexpr DWORD ringSize = 176400;

struct Playing {
    IDirectSound* device = nullptr;
    IDirectSoundBuffer* ring = nullptr;

    Playing() {
        sound::chooseBackend(sound::BackendChoice::automatic);
        EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, ringSize, 0, &f, {}};
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &ring, nullptr), DS_OK);
    }
    ~Playing() {
        if (ring) ring->Release();
        if (device) device->Release();
    }
    DWORD cursor() {
        DWORD play = 0;
        ring->GetCurrentPosition(&play, nullptr);
        return play;
    }
};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

TEST(SdlSoundTest, UnderTheDummyDriverTheCursorKeepsRealTimeAndNeverGoesBack) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Playing p;
    ASSERT_STREQ(sound::backendName(p.device), "sdl");
    ASSERT_EQ(p.ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Sleep(300);  // past the device's start-up latency

    // The play cursor (what is heard) against the write cursor (what the device has taken).
    const Clock::time_point begin = Clock::now();
    DWORD lastPlay = 0, lastTake = 0;
    p.ring->GetCurrentPosition(&lastPlay, &lastTake);
    std::uint64_t played = 0, taken = 0;
    while (secondsSince(begin) < 2.0) {
        Sleep(3);
        DWORD play = 0, take = 0;
        p.ring->GetCurrentPosition(&play, &take);
        const DWORD step = (play + ringSize - lastPlay) % ringSize;
        // A few milliseconds apart: a backward step would show as most of the ring.
        ASSERT_LT(step, ringSize / 4) << "the cursor went back from " << lastPlay << " to " << play;
        played += step;
        taken += (take + ringSize - lastTake) % ringSize;
        lastPlay = play;
        lastTake = take;
    }
    const double seconds = secondsSince(begin);
    // The heard position follows what the device consumes, within the device's latency (two
    // 2048-frame periods and one more of slack): no drift of its own.
    const double lag = static_cast<double>(taken) - static_cast<double>(played);
    EXPECT_LE(std::abs(lag), 3 * 2048 * 4.0);
    // The dummy driver paces itself by sleeping, and falls behind real time a few percent on a
    // loaded machine; the bound catches a clock of the wrong speed, the benchmark gives the figure.
    RecordProperty("speed", std::to_string(played / 176400.0 / seconds));
    EXPECT_NEAR(played / 176400.0 / seconds, 1.0, 0.1);
}

TEST(SilentSoundTest, WithoutAnAudioDeviceTheCursorFollowsTheMonotonicClockAndItIsSaidOnce) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    {
        Playing first;
        Playing second;
        ASSERT_STREQ(sound::backendName(first.device), "silent");
        const Clock::time_point beforePlay = Clock::now();
        ASSERT_EQ(first.ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        const Clock::time_point afterPlay = Clock::now();
        Sleep(200);
        const double earliest = secondsSince(afterPlay);
        const DWORD cursor = first.cursor();
        const double latest = secondsSince(beforePlay);
        EXPECT_GE(cursor + 4.0, earliest * 176400);
        EXPECT_LE(cursor, latest * 176400 + 4);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("no audio device"), 0u) << said;
    EXPECT_EQ(said.find("no audio device", 1), std::string::npos) << "said more than once";
}
