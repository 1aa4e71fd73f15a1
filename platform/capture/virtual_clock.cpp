#include "platform/capture/virtual_clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/thread_hooks.h"

namespace platform::capture {

namespace {

struct Clock {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t now = 0;  // sample frames
    unsigned busy = 0;      // counted threads neither sleeping nor ended
    unsigned created = 0;
    bool released = false;
    const char* fault = nullptr;
    // Sleepers by wake-up time; the flag turns true when the clock lets that sleeper go.
    std::multimap<std::uint64_t, bool*> sleepers;
};

Clock& clock() {
    static Clock instance;
    return instance;
}

constexpr const char* secondThread =
    "capture: a second thread was created under the capture clock; only the music thread may run on it";
constexpr const char* mainThreadBlocked =
    "capture: the main thread slept or waited (Sleep or WaitForSingleObject) while capturing; the frame "
    "loop may not block until the capture has asked the demo to close";

// Under the mutex.
void releaseLocked(Clock& c) {
    if (c.released) return;
    c.released = true;
    for (auto& [wake, woken] : c.sleepers) *woken = true;
    c.busy += static_cast<unsigned>(c.sleepers.size());
    c.sleepers.clear();
    c.changed.notify_all();
}

// Under the mutex. The clock goes, so that nobody waits for time that will not come.
void failLocked(Clock& c, const char* text) {
    if (!c.fault) {
        c.fault = text;
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    }
    releaseLocked(c);
}

void onThreadCreated() {
    Clock& c = clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    ++c.busy;
    ++c.created;
    if (c.created > 1 && !c.released) failLocked(c, secondThread);
}

void onThreadEnded() {
    std::lock_guard<std::mutex> lock(clock().mutex);
    --clock().busy;
    clock().changed.notify_all();
}

void onSleep(DWORD milliseconds) {
    Clock& c = clock();
    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.released) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // Rounded up, so a sleep never ends early.
    const std::uint64_t wake = c.now + (static_cast<std::uint64_t>(milliseconds) * sampleRate + 999) / 1000;
    bool woken = false;
    c.sleepers.emplace(wake, &woken);
    --c.busy;
    c.changed.notify_all();
    // advanceClock or releaseClock sets the flag and counts this thread as running again.
    c.changed.wait(lock, [&] { return woken; });
}

// The main thread (or another thread the clock does not govern) is about to block.
void onBlockingWait() {
    Clock& c = clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.released || c.created == 0) return;
    failLocked(c, mainThreadBlocked);
}

const ThreadHooks hooks{onThreadCreated, onThreadEnded, onSleep, onBlockingWait};

}  // namespace

void installClock() {
    Clock& c = clock();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.now = 0;
        c.busy = 0;
        c.created = 0;
        c.released = false;
        c.fault = nullptr;
        c.sleepers.clear();
    }
    setThreadHooks(&hooks);
}

void uninstallClock() {
    releaseClock();
    setThreadHooks(nullptr);
}

void waitUntilIdle() {
    Clock& c = clock();
    std::unique_lock<std::mutex> lock(c.mutex);
    c.changed.wait(lock, [&] { return c.busy == 0 || c.released; });
}

void advanceClock(std::uint32_t frames) {
    Clock& c = clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.now += frames;
    while (!c.sleepers.empty() && c.sleepers.begin()->first <= c.now) {
        *c.sleepers.begin()->second = true;
        c.sleepers.erase(c.sleepers.begin());
        ++c.busy;  // running from this moment: waitUntilIdle waits for its next sleep
    }
    c.changed.notify_all();
}

bool anyThreadCreated() {
    std::lock_guard<std::mutex> lock(clock().mutex);
    return clock().created > 0;
}

std::uint64_t clockNow() {
    std::lock_guard<std::mutex> lock(clock().mutex);
    return clock().now;
}

void releaseClock() {
    Clock& c = clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    releaseLocked(c);
}

const char* clockFault() {
    std::lock_guard<std::mutex> lock(clock().mutex);
    return clock().fault;
}

}  // namespace platform::capture
