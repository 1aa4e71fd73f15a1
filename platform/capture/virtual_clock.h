// The capture mode's clock: time in sample frames (44100 per second) that moves only when the
// capture moves it, one video frame at a time.
//
// The clock governs one thread: the first one created (CreateThread) while it is installed, the
// music thread. That thread is busy until it sleeps or ends; a sleep waits until the clock has
// passed its wake-up time, and the thread is marked busy again at the moment the clock passes
// it, so waitUntilIdle() returns only after the woken thread has done its work and gone back to
// sleep. That makes each refill of the music ring happen exactly where it would in real time,
// and the whole capture repeatable.
//
// Until releaseClock() the clock is the only time there is, and two things would silently break
// that, so they are faults:
// - a second thread created under the clock (its timing would be its own);
// - the main thread blocking (Sleep or WaitForSingleObject) once the governed thread exists: a
//   sleep on the frame path, or a wait for a thread that only the clock can move, which nobody
//   would move any more.
// Main-thread sleeps before the governed thread exists are real and harmless. A fault is said
// once on standard error, kept for clockFault(), and releases the clock, so that nothing waits
// for time that will not come; the capture then fails.
//
// releaseClock() ends the clock's rule: the capture calls it when it asks the demo to close, and
// from then on the main thread may block (the teardown waits for the music thread), sleepers
// wake and every sleep is a real one.
#pragma once

#include <cstdint>

namespace platform::capture {

constexpr std::uint32_t sampleRate = 44100;

// Installs the thread hooks at time 0, with no thread governed and no fault.
void installClock();
// Removes the hooks (after the run; threads created under them have ended).
void uninstallClock();

// Blocks until the governed thread sleeps or has ended (at once when there is none, or the
// clock is released).
void waitUntilIdle();
// Moves time on and marks the sleepers whose time has come as running.
void advanceClock(std::uint32_t frames);
// Whether a thread was created under the clock (the demo's set-up has started the music).
bool anyThreadCreated();
// Sample frames since the clock was installed.
std::uint64_t clockNow();
// Lets every sleeper go and makes later sleeps, and main-thread blocking, real.
void releaseClock();
// The fault that released the clock, as said on standard error; null when there was none.
const char* clockFault();

}  // namespace platform::capture
