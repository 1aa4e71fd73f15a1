// The DirectSound stand-in on the stepped backend: creation checks, Lock and Unlock, what passes
// the play cursor, looping, mixing, Stop, lost buffers, release.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/dsound.h"
#include "platform/sound/sound_control.h"

namespace sound = platform::sound;

namespace {

// Stereo 16-bit PCM at 44100 Hz, so 4 bytes a frame and 44100 × 4 = 176400 bytes a second; the
// other fields stay 0.
WAVEFORMATEX deviceFormat() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.nAvgBytesPerSec = 176400;
    f.nBlockAlign = 4;
    f.wBitsPerSample = 16;
    return f;
}

// Each test gets the stepped backend freshly reset, everything it mixes collected into `heard`,
// and a device at exclusive level. TearDown releases every buffer in `buffers` and then the
// device, and expects no live objects, so a leaked reference fails the test there. A test that
// releases a buffer itself must first take it out of `buffers`.
class SteppedSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        sound::chooseBackend(sound::BackendChoice::stepped);
        sound::stepped::reset();
        sound::stepped::setSink(&collect, &heard);
        ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
        ASSERT_STREQ(sound::backendName(device), "stepped");
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    }
    void TearDown() override {
        for (IDirectSoundBuffer* b : buffers) b->Release();
        device->Release();
        sound::stepped::reset();
        EXPECT_EQ(sound::stepped::liveObjects(), 0u);
    }

    // A secondary buffer of `bytes` in the device format, kept in `buffers` for TearDown; when
    // creation fails the expectation records it and null is returned.
    IDirectSoundBuffer* ring(DWORD bytes) {
        WAVEFORMATEX format = deviceFormat();
        DSBUFFERDESC desc{
            sizeof(DSBUFFERDESC), DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, bytes, 0, &format, {}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        if (b) buffers.push_back(b);
        return b;
    }

    // Every frame of the ring gets the same 16-bit value in both channels: frame i → base + i.
    static void writeFrames(IDirectSoundBuffer* b, DWORD bytes, int base) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // ENTIREBUFFER ignores the byte count and locks the whole ring from offset 0 in one part,
        // so `bytes` must be the ring's full size.
        ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
        ASSERT_EQ(n1, bytes);
        auto* s = static_cast<std::int16_t*>(p1);
        // Both samples of frame i get base + i; with base 1000, frame 3 holds 1003 on the left and
        // on the right.
        for (DWORD i = 0; i < bytes / 4; ++i)
            s[2 * i] = s[2 * i + 1] = static_cast<std::int16_t>(base + static_cast<int>(i));
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }

    // The left samples heard, from frame `from` on.
    std::vector<int> heardFrames(std::size_t from = 0) const {
        std::vector<int> frames;
        // `from` counts frames, so from = 50 skips 200 bytes; a last frame with fewer than 4 bytes
        // is left out.
        for (std::size_t i = from * 4; i + 3 < heard.size(); i += 4)
            frames.push_back(static_cast<std::int16_t>(heard[i] | heard[i + 1] << 8));
        return frames;
    }

    // Sink callback: appends every byte the backend hands over to the vector given as context.
    static void collect(void* context, const std::uint8_t* pcm, std::size_t bytes) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), pcm, pcm + bytes);
    }

    IDirectSound* device = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;
    std::vector<std::uint8_t> heard;
};

DWORD playCursor(IDirectSoundBuffer* b) {
    // 0xDEAD shows up when GetCurrentPosition leaves the value untouched; only the play cursor is
    // asked for.
    DWORD play = 0xDEAD;
    b->GetCurrentPosition(&play, nullptr);
    return play;
}

}  // namespace

TEST_F(SteppedSoundTest, CreationRefusesWhatTheDeviceCannotPlay) {
    WAVEFORMATEX good = deviceFormat();
    WAVEFORMATEX mono = good;
    mono.nChannels = 1;
    mono.nBlockAlign = 2;
    mono.nAvgBytesPerSec = 88200;
    WAVEFORMATEX slow = good;
    slow.nSamplesPerSec = 22050;
    slow.nAvgBytesPerSec = 88200;
    // DirectSound takes the record's own size or the older record's, which ends before
    // guid3DAlgorithm; 36, the size in a 32-bit program, is wrong in a 64-bit one.
    constexpr DWORD size = sizeof(DSBUFFERDESC);
    // The older record's size ends just before guid3DAlgorithm; the static_assert makes sure that
    // in this build 36 is neither accepted size, so its row really tests a wrong one.
    constexpr DWORD olderSize = offsetof(DSBUFFERDESC, guid3DAlgorithm);
    static_assert(size != 36 && olderSize != 36, "a 64-bit build: 36 is a wrong size");
    const struct {
        const char* what;
        DSBUFFERDESC desc;
        HRESULT result;
    } cases[] = {
        {"too small a dwSize", {20, 0, 1024, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"the 32-bit record's dwSize", {36, 0, 1024, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"too large a dwSize", {size + 4, 0, 1024, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"the older record's dwSize", {olderSize, 0, 1024, 0, &good, {}}, DS_OK},
        {"primary with a size", {size, DSBCAPS_PRIMARYBUFFER, 1024, 0, nullptr, {}}, DSERR_INVALIDPARAM},
        {"primary with a format", {size, DSBCAPS_PRIMARYBUFFER, 0, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"secondary without a format", {size, 0, 1024, 0, nullptr, {}}, DSERR_INVALIDPARAM},
        {"mono", {size, 0, 1024, 0, &mono, {}}, DSERR_BADFORMAT},
        {"22050 Hz", {size, 0, 1024, 0, &slow, {}}, DSERR_BADFORMAT},
        {"no bytes", {size, 0, 0, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"part of a frame", {size, 0, 1026, 0, &good, {}}, DSERR_INVALIDPARAM},
        {"primary", {size, DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS, 0, 0, nullptr, {}}, DS_OK},
        {"secondary", {size, DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, 1024, 0, &good, {}}, DS_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeded with a non-null value so each failing row shows that creation sets the out
        // pointer to null.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(device->CreateSoundBuffer(&c.desc, &b, nullptr), c.result);
        if (c.result == DS_OK) {
            ASSERT_NE(b, nullptr);
            // Released at once, so none of these buffers reach TearDown's list.
            b->Release();
        } else {
            EXPECT_EQ(b, nullptr);
        }
    }
}

TEST_F(SteppedSoundTest, PrimaryFormatNeedsPriorityAndTheDeviceFormat) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    buffers.push_back(primary);
    WAVEFORMATEX format = deviceFormat();
    // SetFormat on the primary is accepted only with the device format; 8 bits is refused as a bad
    // format.
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    format.wBitsPerSample = 8;
    EXPECT_EQ(primary->SetFormat(&format), DSERR_BADFORMAT);
    // At normal level even the device format is refused for lack of priority, and a secondary
    // buffer refuses SetFormat whatever the level.
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    format = deviceFormat();
    EXPECT_EQ(primary->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(ring(400)->SetFormat(&format), DSERR_INVALIDCALL);
}

TEST_F(SteppedSoundTest, LockGivesOneOrTwoPartsAndRefusesBadRanges) {
    IDirectSoundBuffer* b = ring(400);
    const struct {
        DWORD offset, bytes, flags;
        HRESULT result;
        DWORD part1At, bytes1, bytes2;  // part1At: offset of the first part in the ring
    } cases[] = {
        {0, 100, 0, DS_OK, 0, 100, 0},
        {300, 100, 0, DS_OK, 300, 100, 0},    // up to the end exactly
        {300, 200, 0, DS_OK, 300, 100, 100},  // wraps
        {0, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 0, 400, 0},
        {120, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 120, 280, 120},
        {0, 0, 0, DSERR_INVALIDPARAM, 0, 0, 0},
        {0, 401, 0, DSERR_INVALIDPARAM, 0, 0, 0},
        {400, 4, 0, DSERR_INVALIDPARAM, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bytes);
        void* p1 = nullptr;
        void* p2 = nullptr;
        // Seeded with 7 so each row shows the sizes being written, not left as they were.
        DWORD n1 = 7, n2 = 7;
        ASSERT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.result);
        if (c.result != DS_OK) {
            EXPECT_EQ(p1, nullptr);
            continue;
        }
        EXPECT_EQ(n1, c.bytes1);
        EXPECT_EQ(n2, c.bytes2);
        EXPECT_EQ(p2 != nullptr, c.bytes2 > 0);
        if (p2) {
            // The second part of a wrapping lock starts at the ring's first byte, so p1 − p2 is
            // the first part's offset: 300 − 0 for the 300 + 200 row.
            EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), static_cast<std::ptrdiff_t>(c.part1At));
        }
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // A lock that wraps needs somewhere to put its second part.
    void* p1 = nullptr;
    DWORD n1 = 0;
    // 300 + 200 wraps on a 400-byte ring, and without a place for the second pointer and size the
    // lock is refused.
    EXPECT_EQ(b->Lock(300, 200, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(SteppedSoundTest, WritesReachTheRingAtUnlockAndOnlyThroughLockedPointers) {
    IDirectSoundBuffer* b = ring(400);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // 396 + 8 on a 400-byte ring: 4 bytes at 396 and 4 at the start.
    ASSERT_EQ(b->Lock(396, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, 2);  // half of the second part written; the rest stays as it was
    // Writes through the locked pointers do not show in the ring until Unlock.
    EXPECT_EQ(sound::ringContents(b), std::vector<std::uint8_t>(400, 0)) << "visible before Unlock";
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    std::vector<std::uint8_t> expected(400, 0);
    std::fill(expected.begin() + 396, expected.end(), 0x11);
    expected[0] = expected[1] = 0x22;
    // The unwritten half of the second part is still 0 after Unlock.
    EXPECT_EQ(sound::ringContents(b), expected);

    std::uint8_t foreign[8] = {};
    // Unlock refuses a pointer that Lock did not give and a length past the ring's 400 bytes, and
    // neither changes the ring.
    EXPECT_EQ(b->Unlock(foreign, 8, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(p1, 401, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(sound::ringContents(b), expected);
}

TEST_F(SteppedSoundTest, AdvanceHandsOverExactlyWhatPassesTheCursor) {
    IDirectSoundBuffer* b = ring(400);  // 100 frames
    writeFrames(b, 400, 1000);
    // advance counts frames and hands them over even with nothing playing: here 10 frames of
    // silence while the cursor stays at 0.
    sound::stepped::advance(10);  // not playing yet: silence, the cursor stays
    EXPECT_EQ(playCursor(b), 0u);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    sound::stepped::advance(70);
    EXPECT_EQ(playCursor(b), 280u);
    sound::stepped::advance(80);  // across the end
    // 70 + 80 = 150 frames on a 100-frame ring leaves the cursor at frame 50, byte 200; heard
    // holds the 10 silent frames, then 150 frames of 1000 + i % 100, 160 × 4 bytes in all.
    EXPECT_EQ(playCursor(b), 200u);

    std::vector<int> expected(10, 0);
    for (int i = 0; i < 150; ++i) expected.push_back(1000 + i % 100);
    EXPECT_EQ(heardFrames(), expected);
    EXPECT_EQ(heard.size(), 160u * 4);
}

TEST_F(SteppedSoundTest, WithoutLoopingABufferPlaysOnceAndRestsAtTheStart) {
    IDirectSoundBuffer* b = ring(400);
    writeFrames(b, 400, 1);
    // Position 322 lands on frame 80 at byte 320.
    ASSERT_EQ(b->SetCurrentPosition(322), DS_OK);  // rounded down to the frame at 320
    EXPECT_EQ(playCursor(b), 320u);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    sound::stepped::advance(30);
    // Without looping, frames 80 to 99 (values 81 to 100) play and the cursor goes back to 0; the
    // other 10 of the 30 frames are silence.
    EXPECT_EQ(playCursor(b), 0u);
    std::vector<int> expected;
    for (int i = 80; i < 100; ++i) expected.push_back(1 + i);
    expected.resize(30, 0);
    EXPECT_EQ(heardFrames(), expected);
}

TEST_F(SteppedSoundTest, PlayingBuffersAreMixedWithSaturation) {
    IDirectSoundBuffer* a = ring(16);
    IDirectSoundBuffer* b = ring(16);
    writeFrames(a, 16, 30000);   // 30000..30003
    // The sums 30000 + i and −29990 + i give 10, 12, 14, 16 over the 4-frame rings.
    writeFrames(b, 16, -29990);  // the sum is 10..13 at first
    ASSERT_EQ(a->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    sound::stepped::advance(4);
    ASSERT_EQ(b->Stop(), DS_OK);
    writeFrames(b, 16, 5000);  // now the sum overflows
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Both rings are back at frame 0: 30000 + 5000 = 35000 is clamped to 32767.
    sound::stepped::advance(1);
    writeFrames(b, 16, -32768);
    writeFrames(a, 16, -5000);
    // Writes made between advances are heard at the next one: at frame 1, −4999 + −32767 = −37766
    // is clamped to −32768.
    sound::stepped::advance(1);
    EXPECT_EQ(heardFrames(), (std::vector<int>{10, 12, 14, 16, 32767, -32768}));
}

TEST_F(SteppedSoundTest, StopHoldsTheCursorAndPlayGoesOnFromThere) {
    IDirectSoundBuffer* b = ring(400);
    writeFrames(b, 400, 0);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    sound::stepped::advance(25);
    ASSERT_EQ(b->Stop(), DS_OK);
    sound::stepped::advance(25);
    // 25 frames played leave the cursor at byte 100; the 25 frames advanced while stopped are
    // silence and do not move it.
    EXPECT_EQ(playCursor(b), 100u);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    sound::stepped::advance(5);
    // Skipping the 25 played and 25 silent frames leaves the 5 frames after Play, going on from
    // frame 25.
    const std::vector<int> frames = heardFrames(50);
    EXPECT_EQ(frames, (std::vector<int>{25, 26, 27, 28, 29}));
}

TEST_F(SteppedSoundTest, LostBufferFailsUntilRestoredAndKeepsItsPlace) {
    IDirectSoundBuffer* b = ring(400);
    writeFrames(b, 400, 0);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    sound::stepped::advance(10);
    // From here Lock and Play report the buffer lost, and advancing no longer moves its cursor
    // from byte 40.
    sound::stepped::loseBuffers(1);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
    sound::stepped::advance(10);  // stopped while lost
    EXPECT_EQ(playCursor(b), 40u);
    // With this loss the first Restore is refused and the second succeeds.
    EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);  // the one refused restore
    EXPECT_EQ(b->Restore(), DS_OK);
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    sound::stepped::advance(2);
    // Past the 10 played and 10 silent frames, play goes on from frame 10, where the loss stopped
    // it.
    EXPECT_EQ(heardFrames(20), (std::vector<int>{10, 11}));
}

TEST_F(SteppedSoundTest, ReleasingAPlayingBufferEndsItsSound) {
    IDirectSoundBuffer* b = ring(400);
    writeFrames(b, 400, 7);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Taken out of `buffers` so TearDown does not release it a second time.
    buffers.clear();
    b->Release();
    sound::stepped::advance(3);
    // Once released, the buffer adds nothing to the mix: 3 frames of silence.
    EXPECT_EQ(heardFrames(), (std::vector<int>{0, 0, 0}));
}

TEST(DirectSoundCreateTest, RefusesAggregationAndDevicesOtherThanTheDefault) {
    // No fixture here, so this test picks the backend itself; the out pointer is seeded non-null
    // to show that a refusal sets it to null.
    sound::chooseBackend(sound::BackendChoice::stepped);
    IDirectSound* s = reinterpret_cast<IDirectSound*>(1);
    const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(DirectSoundCreate(&other, &s, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(DirectSoundCreate(nullptr, &s, reinterpret_cast<IUnknown*>(8)), DSERR_NOAGGREGATION);
    EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    // None of the refused calls leave a live object behind.
    EXPECT_EQ(sound::stepped::liveObjects(), 0u);
}
