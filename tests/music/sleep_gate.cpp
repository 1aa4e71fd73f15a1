/*
 * Replaces the sleep of each thread made while installed with gatedSleep, which blocks only sleeps
 * of exactly MusicPlayer::refillMilliseconds and lets any other length pass in real time. Each
 * gated sleep bumps the begun count and notifies under one mutex, so waitForSleeps can wait for a
 * given count. The sleep then waits until letOneGo hands out a permit or open is called. install
 * resets the count, permits and gate before hooking, so each test counts from zero.
 */
#include "tests/music/sleep_gate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "music/music_player.h"
#include "platform/thread_hooks.h"

namespace sleep_gate {

namespace {

std::mutex mutex;
std::condition_variable changed;
unsigned begun = 0;
unsigned permits = 0;
bool isOpen = false;

void gatedSleep(DWORD milliseconds) {
    if (milliseconds == MusicPlayer::refillMilliseconds) {
        std::unique_lock<std::mutex> lock(mutex);
        ++begun;
        changed.notify_all();
        changed.wait(lock, [] { return isOpen || permits > 0; });
        // A permit ends the sleep at once without any real wait; once the gate is open, permits
        // are left untouched and the full duration is slept.
        if (!isOpen) {
            --permits;
            return;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void noEvent() {}

// Threads made while the gate is installed sleep through it; nothing else is watched.
const platform::ThreadHooks gateHooks{noEvent, noEvent, gatedSleep, noEvent};

}  // namespace

void install() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        begun = 0;
        permits = 0;
        isOpen = false;
    }
    platform::setThreadHooks(&gateHooks);
}

void uninstall() {
    open();
    platform::setThreadHooks(nullptr);
}

bool waitForSleeps(unsigned count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return begun >= count; });
}

void letOneGo() {
    std::lock_guard<std::mutex> lock(mutex);
    ++permits;
    changed.notify_all();
}

void open() {
    std::lock_guard<std::mutex> lock(mutex);
    isOpen = true;
    changed.notify_all();
}

}  // namespace sleep_gate
