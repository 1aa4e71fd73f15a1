// The capture session without the demo: frames presented through the capture's window backend
// while a stand-in music thread fills a stepped ring and plays it, as the music player does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture/capture_mode.h"
#include "platform/capture/virtual_clock.h"
#include "platform/dsound.h"
#include "platform/sound/sound_control.h"
#include "platform/window_backend.h"

namespace capture = platform::capture;

namespace {

constexpr unsigned fps = 10;
constexpr DWORD ringBytes = 176400;

struct Sinks final : capture::FrameSink, capture::SoundSink {
    int frames = 0;
    std::vector<std::uint8_t> pcm;
    bool frame(const std::uint32_t*, int, int, int) override {
        ++frames;
        return true;
    }
    bool sound(const std::uint8_t* bytes, std::size_t count) override {
        pcm.insert(pcm.end(), bytes, bytes + count);
        return true;
    }
};

// Sample frame i of the ring: left i, right -i.
std::uint32_t ringFrame(std::uint32_t i) { return (i & 0xFFFFu) | ((0u - i) & 0xFFFFu) << 16; }

// The music thread's part: fill the ring, start it looping (or not), then wake every 100 ms
// until told to stop.
struct Music {
    IDirectSound* device = nullptr;
    IDirectSoundBuffer* ring = nullptr;
    bool play = true;
    std::atomic<bool> stop{false};
    std::uint64_t largestGap = 0;  // most sample frames played between two wake-ups
    unsigned wakeUps = 0;
    HANDLE thread = nullptr;

    Music() {
        EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        DSBUFFERDESC desc{
            sizeof(DSBUFFERDESC), DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, ringBytes, 0, &f, {}};
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &ring, nullptr), DS_OK);
    }
    ~Music() {
        end();
        if (ring) ring->Release();
        if (device) device->Release();
    }
    static DWORD WINAPI run(LPVOID self) {
        auto& m = *static_cast<Music*>(self);
        void* part1 = nullptr;
        void* part2 = nullptr;
        DWORD bytes1 = 0, bytes2 = 0;
        if (m.ring->Lock(0, ringBytes, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER) == DS_OK) {
            for (DWORD i = 0; i < bytes1 / 4; ++i) {
                const std::uint32_t frame = ringFrame(i);
                std::memcpy(static_cast<char*>(part1) + 4 * i, &frame, 4);
            }
            m.ring->Unlock(part1, bytes1, part2, bytes2);
        }
        m.ring->SetCurrentPosition(0);
        if (m.play) m.ring->Play(0, 0, DSBPLAY_LOOPING);
        std::uint64_t last = platform::sound::stepped::framesAdvanced();
        while (!m.stop) {
            Sleep(100);
            const std::uint64_t now = platform::sound::stepped::framesAdvanced();
            m.largestGap = std::max(m.largestGap, now - last);
            last = now;
            ++m.wakeUps;
        }
        return 0;
    }
    void start() { thread = CreateThread(nullptr, 0, &Music::run, this, 0, nullptr); }
    // The teardown's wait: legitimate once the capture has released the clock.
    void end() {
        if (!thread) return;
        stop = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
};

DWORD WINAPI doNothing(LPVOID) { return 0; }

std::uint32_t picture[4];

void present() { platform::windowBackend().present(nullptr, picture, 2, 2, 8, false); }

}  // namespace

TEST(CaptureSessionTest, BeginsWhenTheRingPlaysAndStopsAfterTheLastFrame) {
    Sinks sinks;
    {
        capture::CaptureSession session(sinks, sinks, fps, 3);
        Music music;
        present();  // the black frame shown while loading
        EXPECT_EQ(session.framesDone(), 0u);
        music.start();
        // The first frame is taken however far the thread had got when it was presented.
        for (int i = 0; i < 5; ++i) present();
        EXPECT_EQ(session.framesDone(), 3u);
        EXPECT_EQ(sinks.frames, 3);
        music.end();  // after the last frame the clock is released: no fault
        EXPECT_FALSE(session.failed());
    }
    EXPECT_EQ(capture::clockFault(), nullptr);
    // Frame k's sound began at round(k · 44100 / fps), the ring's first sample at frame 0.
    const std::uint64_t samples = capture::frameStartSample(3, fps);
    ASSERT_EQ(sinks.pcm.size(), samples * 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        std::uint32_t frame;
        std::memcpy(&frame, sinks.pcm.data() + 4 * i, 4);
        ASSERT_EQ(frame, ringFrame(i)) << "sample frame " << i;
    }
}

// At low frame rates a frame's sound is half the ring or more, and the music thread, which sees
// only where the cursor stands in the ring, could not tell a whole ring played from none. The
// cursor moves in steps of at most 100 ms, each followed by the wake-up it is due, whatever the
// frame rate, so the thread sees well under half the ring played between two wake-ups; the
// sound is the same as at any other rate.
TEST(CaptureSessionTest, LowFrameRatesMoveTheCursorAtMost100MsBetweenWakeUps) {
    for (unsigned lowFps : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << lowFps << " fps");
        Sinks sinks;
        std::uint64_t largestGap = 0;
        unsigned wakeUps = 0;
        {
            capture::CaptureSession session(sinks, sinks, lowFps, 3);
            Music music;
            present();
            music.start();
            for (int i = 0; i < 4; ++i) present();
            EXPECT_EQ(session.framesDone(), 3u);
            music.end();
            EXPECT_FALSE(session.failed());
            largestGap = music.largestGap;
            wakeUps = music.wakeUps;
        }
        const std::uint64_t samples = capture::frameStartSample(3, lowFps);
        // A wake-up comes at the end of the first step past its time: at most one step late.
        EXPECT_LT(largestGap, 2u * capture::maxStepSamples);
        EXPECT_LE(capture::maxStepSamples, 4410u);
        EXPECT_GE(wakeUps, samples / 4410);
        ASSERT_EQ(sinks.pcm.size(), samples * 4);
        for (std::uint32_t i = 0; i < samples; ++i) {
            std::uint32_t frame;
            std::memcpy(&frame, sinks.pcm.data() + 4 * i, 4);
            ASSERT_EQ(frame, ringFrame(i % (ringBytes / 4))) << "sample frame " << i;  // the ring loops
        }
    }
}

TEST(CaptureSessionTest, WhatWouldCostTheCaptureItsTimingFailsIt) {
    enum class Breach { neverPlays, secondThread, mainThreadSleepsBetweenFrames };
    struct Case {
        Breach breach;
        int framesTaken;
        const char* said;
    };
    for (const Case& c : {Case{Breach::neverPlays, 0, "went idle without starting playback"},
                          Case{Breach::secondThread, 0, "a second thread"},
                          Case{Breach::mainThreadSleepsBetweenFrames, 1, "the main thread slept or waited"}}) {
        SCOPED_TRACE(c.said);
        Sinks sinks;
        capture::CaptureSession session(sinks, sinks, fps, 100);
        Music music;
        music.play = c.breach != Breach::neverPlays;
        present();
        music.start();
        testing::internal::CaptureStderr();
        HANDLE second = nullptr;
        if (c.breach == Breach::secondThread) second = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
        if (c.breach == Breach::mainThreadSleepsBetweenFrames) {
            present();
            Sleep(1);
        }
        for (int i = 0; i < 3; ++i) present();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_TRUE(session.failed());
        EXPECT_EQ(sinks.frames, c.framesTaken);
        music.end();
        if (second) {
            WaitForSingleObject(second, INFINITE);
            CloseHandle(second);
        }
    }
}
