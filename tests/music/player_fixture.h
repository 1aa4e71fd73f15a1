// A MusicPlayer on the stepped sound backend: its thread wakes only when the test says (the sleep
// gate), its play cursor moves only when the test says, and what passes the cursor is collected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "music/music_player.h"
#include "platform/sound/sound_control.h"
#include "tests/music/sleep_gate.h"

class SteppedPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace sound = platform::sound;
        sound::chooseBackend(sound::BackendChoice::stepped);
        sound::stepped::reset();
        sound::stepped::setSink(&collect, &heard);
        sleep_gate::install();
        player = std::make_unique<MusicPlayer>(nullptr);
    }

    void TearDown() override {
        sleep_gate::open();
        player.reset();
        sleep_gate::uninstall();
        platform::sound::stepped::reset();
        EXPECT_EQ(platform::sound::stepped::liveObjects(), 0u) << "sound objects left unreleased";
    }

    // Starts the thread and returns once it has filled the ring and begun playback.
    void startPlaying() {
        player->start();
        ASSERT_TRUE(sleep_gate::waitForSleeps(1));
        sleeps = 1;
        ASSERT_TRUE(player->playing);
    }

    // The play cursor moves on by `frames`, then the thread wakes once and refills.
    void step(std::uint32_t frames) {
        platform::sound::stepped::advance(frames);
        sleep_gate::letOneGo();
        ASSERT_TRUE(sleep_gate::waitForSleeps(++sleeps));
    }

    struct Counters {
        std::uint64_t bytesWritten;
        DWORD writeOffset;
    };
    Counters counters() {
        EnterCriticalSection(&player->positionLock);
        const Counters c{player->bytesWritten, player->writeOffset};
        LeaveCriticalSection(&player->positionLock);
        return c;
    }

    static void collect(void* context, const std::uint8_t* pcm, std::size_t bytes) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), pcm, pcm + bytes);
    }

    std::unique_ptr<MusicPlayer> player;
    std::vector<std::uint8_t> heard;  // what passed the play cursor
    unsigned sleeps = 0;
};
