// The capture mode's clock: time in sample frames (44100 per second) that moves only when the
// capture moves it, one video frame at a time.
//
// Threads created while the clock is installed are busy until they sleep or end; a sleep waits
// until the clock has passed its wake-up time, and the thread is marked busy again at the moment
// the clock passes it, so waitUntilIdle() returns only after every woken thread has done its work
// and gone back to sleep. That makes each refill of the music ring happen exactly where it would
// in real time, and the whole capture repeatable.
//
// When the main thread blocks (Sleep or WaitForSingleObject: the run is tearing down) nobody will
// move the clock any more, so it is released: sleepers wake and further sleeps are real ones.
#pragma once

#include <cstdint>

namespace platform::capture {

constexpr std::uint32_t sampleRate = 44100;

// Installs the thread hooks; from now on threads created are counted.
void installClock();
// Removes the hooks (after the run; threads created under them have ended).
void uninstallClock();

// Blocks until no counted thread is running: each one sleeps or has ended.
void waitUntilIdle();
// Moves time on and marks the sleepers whose time has come as running.
void advanceClock(std::uint32_t frames);
// Whether any thread was created under the clock (the demo's set-up has started the music).
bool anyThreadCreated();
// Sample frames since the clock was installed.
std::uint64_t clockNow();
// Lets every sleeper go and makes later sleeps real.
void releaseClock();

}  // namespace platform::capture
