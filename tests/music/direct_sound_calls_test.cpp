// The player's DirectSound calls, with their arguments and in their order, as the stepped sound
// objects record them: the constructor's set-up, the music thread's start and its refills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/call_log.h"
#include "platform/thread_hooks.h"
#include "tests/music/player_fixture.h"

namespace stepped = platform::sound::stepped;

namespace {

struct Expected {
    std::string call;
    std::uint32_t object;  // 0 the sound object, 1 the primary buffer, 2 the ring
    std::vector<std::uint32_t> args;
};

// wFormatTag PCM, 2 channels, 44100 Hz, 176400 bytes a second, 4-byte frames, 16 bits, no extra.
const std::vector<std::uint32_t> streamFormat = {1, 2, 44100, 176400, 4, 16, 0};

std::vector<std::uint32_t> operator+(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void expectCalls(const std::vector<Expected>& expected) {
    const auto actual = stepped::recordedCalls();
    std::string listing;
    for (const auto& record : actual) listing += record.text() + "\n";
    ASSERT_EQ(actual.size(), expected.size()) << listing;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << ": " << actual[i].text());
        EXPECT_EQ(actual[i].call, expected[i].call);
        EXPECT_EQ(actual[i].object, expected[i].object);
        EXPECT_EQ(actual[i].args, expected[i].args);
    }
}

void notePriorityClass(DWORD priorityClass) { stepped::recordCall("SetPriorityClass", 0, {priorityClass}); }

class DirectSoundCalls : public SteppedPlayerTest {
protected:
    void SetUp() override {
        SteppedPlayerTest::SetUp();
        player.reset();  // made again below, with the log on
        platform::setPriorityClassObserver(&notePriorityClass);
        stepped::setRecording(true);
    }
    void TearDown() override {
        stepped::setRecording(false);
        platform::setPriorityClassObserver(nullptr);
        SteppedPlayerTest::TearDown();
    }
};

}  // namespace

TEST_F(DirectSoundCalls, ConstructorSetsUpTheDeviceThePrimaryFormatAndTheRing) {
    // The description's own size: 40 bytes in a 64-bit build, 36 in a 32-bit one.
    constexpr auto descBytes = static_cast<std::uint32_t>(sizeof(DSBUFFERDESC));
    HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x5A5A0});
    player = std::make_unique<MusicPlayer>(window);
    expectCalls({
        {"DirectSoundCreate", 0, {0, 0}},                        // default device, no aggregation
        {"SetCooperativeLevel", 0, {0x5A5A0, DSSCL_EXCLUSIVE}},  // the window, exclusive (3)
        // primary: PRIMARYBUFFER | STICKYFOCUS, no size, no format
        {"CreateSoundBuffer", 0, {descBytes, 0x4001, 0, 0, 0}},
        {"SetFormat", 1, streamFormat},
        // ring: GLOBALFOCUS | GETCURRENTPOSITION2, one second of the stream format
        {"CreateSoundBuffer", 0, std::vector<std::uint32_t>{descBytes, 0x18000, 176400, 0, 0} + streamFormat},
    });
}

TEST_F(DirectSoundCalls, MusicThreadFillsTheRingPlaysItLoopingRefillsWhatWasPlayedAndRestoresALostRing) {
    player = std::make_unique<MusicPlayer>(nullptr);
    stepped::setRecording(true);
    startPlaying();
    expectCalls({
        {"SetPriorityClass", 0, {HIGH_PRIORITY_CLASS}},
        {"Lock", 2, {0, 176400, DSBLOCK_ENTIREBUFFER}},
        {"Unlock", 2, {0, 176400, stepped::noPointer, 0}},
        {"SetCurrentPosition", 2, {0}},
        {"Play", 2, {0, 0, DSBPLAY_LOOPING}},
    });

    // A quarter second played: the ring's first 44100 bytes are free and refilled in one piece.
    stepped::setRecording(true);
    step(11025);
    expectCalls({
        {"GetCurrentPosition", 2, {1, 0}},  // the play cursor only
        {"Lock", 2, {0, 44100, 0}},
        {"Unlock", 2, {0, 44100, stepped::noPointer, 0}},
    });

    // 152000 bytes more: the free space runs from 44100 past the end to 19700, in two pieces.
    stepped::setRecording(true);
    step(38000);
    expectCalls({
        {"GetCurrentPosition", 2, {1, 0}},
        {"Lock", 2, {44100, 152000, 0}},
        {"Unlock", 2, {44100, 132300, 0, 19700}},
    });

    // The ring is lost after 100 ms more; the first Restore is refused. Restore, restart looping
    // and the same Lock again until the Lock holds (with a pause between attempts), then go on.
    stepped::setRecording(true);
    stepped::advance(4410);
    stepped::loseBuffers(1);
    sleep_gate::letOneGo();
    ASSERT_TRUE(sleep_gate::waitForSleeps(++sleeps));
    expectCalls({
        {"GetCurrentPosition", 2, {1, 0}},
        {"Lock", 2, {19700, 17640, 0}},
        {"Restore", 2, {}},
        {"Play", 2, {0, 0, DSBPLAY_LOOPING}},
        {"Lock", 2, {19700, 17640, 0}},
        {"Restore", 2, {}},
        {"Play", 2, {0, 0, DSBPLAY_LOOPING}},
        {"Lock", 2, {19700, 17640, 0}},
        {"Unlock", 2, {19700, 17640, stepped::noPointer, 0}},
    });
}
