// The SDL sound backend with its audio thread running (the dummy driver): the main thread writes
// the ring, reads the cursor, stops and restarts the buffer while the device's callback takes
// from it. Threaded: also runs under ThreadSanitizer, which is the point of this test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dsound.h"
#include "platform/sound/sound_control.h"

namespace sound = platform::sound;

namespace {

constexpr DWORD ringSize = 176400;

struct SdlRing {
    IDirectSound* device = nullptr;
    IDirectSoundBuffer* ring = nullptr;

    SdlRing() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        sound::chooseBackend(sound::BackendChoice::automatic);
        EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, ringSize, 0, &f, {}};
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &ring, nullptr), DS_OK);
    }
    ~SdlRing() {
        if (ring) ring->Release();
        if (device) device->Release();
    }
    DWORD cursor() {
        DWORD play = 0;
        EXPECT_EQ(ring->GetCurrentPosition(&play, nullptr), DS_OK);
        EXPECT_LT(play, ringSize);
        EXPECT_EQ(play % 4, 0u);
        return play;
    }
    // Writes `bytes` bytes of `value` at `offset` through Lock and Unlock.
    void write(DWORD offset, DWORD bytes, std::uint8_t value) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(ring->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memset(p1, value, n1);
        if (p2) std::memset(p2, value, n2);
        ASSERT_EQ(ring->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // Reads the cursor until it has moved `bytes` on from `from`, each step forward; false when
    // it has not after ten seconds (a device that never calls back).
    bool movesOn(DWORD from, DWORD bytes) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        DWORD last = from;
        DWORD moved = 0;
        while (moved < bytes) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            const DWORD now = cursor();
            const DWORD step = (now + ringSize - last) % ringSize;
            EXPECT_LT(step, ringSize / 2) << "the cursor went back from " << last << " to " << now;
            moved += step;
            last = now;
            // Refill behind the cursor meanwhile, as the music thread does.
            write((now + ringSize / 2) % ringSize, 4096, static_cast<std::uint8_t>(moved));
            Sleep(2);
        }
        return true;
    }
};

}  // namespace

TEST(SdlSoundThreadsTest, MainThreadWritesAndReadsWhileTheCallbackPlays) {
    SdlRing s;
    ASSERT_STREQ(sound::backendName(s.device), "sdl");
    s.write(0, ringSize, 0x11);
    ASSERT_EQ(s.ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(s.movesOn(0, 3 * 8192)) << "no callback took from the ring";

    // Stopped, it stays where the listener stopped hearing it, callbacks or not.
    ASSERT_EQ(s.ring->Stop(), DS_OK);
    const DWORD stoppedAt = s.cursor();
    Sleep(150);  // a few of the device's periods
    EXPECT_EQ(s.cursor(), stoppedAt);

    // Played again, it goes on from there; the bytes written meanwhile are what the device holds.
    s.write(0, ringSize, 0x22);
    EXPECT_EQ(sound::ringContents(s.ring), std::vector<std::uint8_t>(ringSize, 0x22));
    ASSERT_EQ(s.ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_TRUE(s.movesOn(stoppedAt, 3 * 8192));
    // Released while playing: the device closes, waiting for a callback in progress.
}
