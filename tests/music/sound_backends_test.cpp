// The real-time backends: SDL under its dummy driver, and the silent fallback.
#include <gtest/gtest.h>

#include <chrono>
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
        DSBUFFERDESC desc{36, DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, ringSize, 0, &f, {}};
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

    const Clock::time_point begin = Clock::now();
    DWORD last = p.cursor();
    std::uint64_t travelled = 0;
    while (secondsSince(begin) < 2.0) {
        Sleep(3);
        const DWORD now = p.cursor();
        const DWORD step = (now + ringSize - last) % ringSize;
        // A few milliseconds apart: a backward step would show as most of the ring.
        ASSERT_LT(step, ringSize / 4) << "the cursor went back from " << last << " to " << now;
        travelled += step;
        last = now;
    }
    const double seconds = secondsSince(begin);
    EXPECT_NEAR(travelled / 176400.0 / seconds, 1.0, 0.04);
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
