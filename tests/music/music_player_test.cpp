// The player on the stepped backend: set-up failures, the clock, refills, silence, the ring's
// contents, lost buffers and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "tests/music/ogg_fixture.h"
#include "tests/music/player_fixture.h"

namespace sound = platform::sound;
using Clock = std::chrono::steady_clock;

namespace {

bool allZero(const std::vector<std::uint8_t>& bytes, std::size_t from = 0) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                       [](std::uint8_t b) { return b == 0; });
}

}  // namespace

TEST_F(SteppedPlayerTest, EachFailingSetUpStepThrowsItsTextAndLeavesNothingBehind) {
    player.reset();
    const struct {
        sound::SoundCall call;
        const char* text;
    } cases[] = {
        {sound::SoundCall::directSoundCreate, "DirectSoundCreate() failed"},
        {sound::SoundCall::setCooperativeLevel, "failed to set cooperativelevel"},
        {sound::SoundCall::createPrimaryBuffer, "failed to create primarybuffer"},
        {sound::SoundCall::setFormat, "failed to set primarybuffer format"},
        {sound::SoundCall::createSecondaryBuffer, "failed to create secondarybuffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sound::stepped::failNext(c.call);
        std::string thrown;
        try {
            MusicPlayer failing(nullptr);
        } catch (const char* text) {
            thrown = text;
        }
        EXPECT_EQ(thrown, c.text);
        EXPECT_EQ(sound::stepped::liveObjects(), 0u);
    }
}

TEST_F(SteppedPlayerTest, ClockFollowsCountersAndCursorIn64Bits) {
    // free = cursor - writeOffset (wrapping); played frames = (bytesWritten + free) / 4 - 44100.
    const struct {
        std::uint64_t bytesWritten;
        DWORD writeOffset;
        DWORD cursor;
        float startSeconds;
        float seconds;
    } cases[] = {
        {175400, 175400, 44100, 0, 0.25f},
        {175400, 175400, 44100, 30, 30.25f},
        {176400, 0, 0, 0, 0},  // equal offsets: a full ring, nothing played
        {176400 * 3, 0, 88200, 0, 2.5f},
        {176400ull * 24350, 0, 88200, 0, 24349.5f},  // past 2^32 bytes
    };
    player->playing = true;  // as the thread would once playback runs
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesWritten);
        player->bytesWritten = c.bytesWritten;
        player->writeOffset = c.writeOffset;
        player->startSeconds = c.startSeconds;
        ASSERT_EQ(player->streamBuffer->SetCurrentPosition(c.cursor), DS_OK);
        EXPECT_FLOAT_EQ(player->time(), c.seconds);
    }
    player->playing = false;
}

TEST_F(SteppedPlayerTest, ClockReadsZeroUntilPlaybackWhateverTheOffset) {
    player->startSeconds = 30;
    EXPECT_EQ(player->time(), 0.0f);
    // A ring that is lost for good keeps the thread from ever starting playback.
    sound::stepped::loseBuffers(sound::stepped::restoreNever);
    player->start();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(player->time(), 0.0f);
        Sleep(10);
    }
    EXPECT_FALSE(player->playing);
    // The retry looks at the stop request: destruction returns although the device never recovers.
    sleep_gate::open();
    const auto begin = Clock::now();
    player.reset();
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
}

TEST_F(SteppedPlayerTest, SilenceWithoutStreamAndWakeUpsWithLittleRoomWriteNothing) {
    startPlaying();
    EXPECT_EQ(player->time(), 0.0f);
    EXPECT_EQ(counters().bytesWritten, 176400u);  // a whole ring of silence
    EXPECT_EQ(counters().writeOffset, 0u);

    const struct {
        std::uint32_t frames;        // cursor moves before the wake-up
        std::uint64_t bytesWritten;  // after it
    } wakeUps[] = {
        {0, 176400},         // nothing played: the ring is full
        {1024, 176400},      // 4096 bytes free: too little
        {1, 176400 + 4100},  // 4100 free: all of it
        {4410, 180500 + 17640},
        {44099, 198140 + 176396},  // all but one frame of the ring, wrapping
    };
    std::uint64_t frames = 0;
    for (const auto& w : wakeUps) {
        SCOPED_TRACE(w.frames);
        step(w.frames);
        frames += w.frames;
        EXPECT_EQ(counters().bytesWritten, w.bytesWritten);
        EXPECT_EQ(counters().writeOffset, w.bytesWritten % 176400);
        EXPECT_FLOAT_EQ(player->time(), static_cast<float>(frames) / 44100);
    }
    EXPECT_EQ(heard.size(), frames * 4);
    EXPECT_TRUE(allZero(heard));
    EXPECT_TRUE(allZero(sound::ringContents(player->streamBuffer)));
}

TEST_F(SteppedPlayerTest, CountersStayRightPast2To32Bytes) {
    startPlaying();
    // Whole rings added: the write offset is unchanged, and the total crosses 2^32 after nine
    // refills of 17640 bytes.
    const std::uint64_t lift = 176400ull * 24346;
    EnterCriticalSection(&player->positionLock);
    player->bytesWritten += lift;
    LeaveCriticalSection(&player->positionLock);
    ASSERT_LT(counters().bytesWritten, 1ull << 32);

    std::uint64_t frames = 0;
    for (int i = 0; i < 40; ++i) {
        step(4410);
        frames += 4410;
        const Counters c = counters();
        EXPECT_EQ(c.bytesWritten, 176400 + lift + frames * 4);
        EXPECT_EQ(c.writeOffset, c.bytesWritten % 176400);
        EXPECT_NEAR(player->time(), 24346.0 + frames / 44100.0, 0.01);
    }
    EXPECT_GT(counters().bytesWritten, 1ull << 32);
}

TEST_F(SteppedPlayerTest, PlaysExactlyWhatFillProducedAcrossTheWrapThenSilenceWithTheClockRunning) {
    const auto& ogg = ogg_fixture::toneOgg(3);
    const std::vector<std::uint8_t> music = ogg_fixture::decodeAll(ogg);
    ogg_fixture::writeAsset("ring_order.ogg", ogg);
    player->open("ring_order.ogg", 0);
    startPlaying();
    EXPECT_EQ(player->time(), 0.0f);

    std::uint64_t frames = 0;
    for (int i = 0; i < 50; ++i) {  // five seconds: the ring wraps five times, the music ends at 3
        step(4410);
        frames += 4410;
        ASSERT_FLOAT_EQ(player->time(), static_cast<float>(frames) / 44100);
    }
    ASSERT_EQ(heard.size(), frames * 4);
    ASSERT_GT(heard.size(), music.size());
    EXPECT_TRUE(std::equal(music.begin(), music.end(), heard.begin())) << "music out of order or damaged";
    EXPECT_TRUE(allZero(heard, music.size())) << "sound after the end of the stream";
    ogg_fixture::removeAsset("ring_order.ogg");
}

TEST_F(SteppedPlayerTest, LostRingIsRestoredAndPlaybackGoesOnWhereItWas) {
    const auto& ogg = ogg_fixture::toneOgg(3);
    const std::vector<std::uint8_t> music = ogg_fixture::decodeAll(ogg);
    ogg_fixture::writeAsset("lost_ring.ogg", ogg);
    player->open("lost_ring.ogg", 0);
    startPlaying();
    for (int i = 0; i < 5; ++i) step(4410);
    const std::uint64_t before = counters().bytesWritten;

    sound::stepped::loseBuffers(2);  // two restores refused, the third succeeds
    step(4410);                      // the ring is stopped: nothing moves while lost
    EXPECT_EQ(counters().bytesWritten, before) << "the cursor did not move: at most 4096 bytes free";
    for (int i = 0; i < 10; ++i) step(4410);
    EXPECT_GT(counters().bytesWritten, before);

    // What was heard is the music with the lost stretch as silence in between.
    const std::size_t gapAt = 5 * 4410 * 4;
    const std::size_t gap = 4410 * 4;
    ASSERT_EQ(heard.size(), 16u * 4410 * 4);
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + gapAt, music.begin()));
    EXPECT_TRUE(std::all_of(heard.begin() + gapAt, heard.begin() + gapAt + gap, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(heard.begin() + gapAt + gap, heard.end(), music.begin() + gapAt));
    ogg_fixture::removeAsset("lost_ring.ogg");
}

TEST_F(SteppedPlayerTest, DestroyingRightAfterStartNeverLeavesTheThreadOnAGonePlayer) {
    sleep_gate::open();
    for (int i = 0; i < 20; ++i) {
        player = std::make_unique<MusicPlayer>(nullptr);
        player->start();
        player.reset();  // the sanitizers catch a thread that outlives its player
    }
}

TEST_F(SteppedPlayerTest, DestroyingAPlayingPlayerReturnsOnceTheThreadHasEnded) {
    sleep_gate::open();  // real 100 ms sleeps
    player->start();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!player->playing && Clock::now() < deadline) Sleep(1);
    ASSERT_TRUE(player->playing);
    Sleep(150);
    const auto begin = Clock::now();
    player.reset();
    // Within one refill period; the bound is loose for loaded machines and sanitizers.
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(1));
}
