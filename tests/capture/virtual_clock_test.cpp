// The capture clock on its own: threads made with CreateThread under it, driven the way the
// capture drives the music thread (wait until idle, advance, repeat).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/capture/virtual_clock.h"
#include "platform/win32.h"

namespace capture = platform::capture;

namespace {

class ClockTest : public testing::Test {
protected:
    void SetUp() override { capture::installClock(); }
    void TearDown() override { capture::uninstallClock(); }
};

// A thread that notes the clock when it starts and after each of its sleeps, like a refill loop.
struct Sleeper {
    DWORD milliseconds = 100;
    int sleeps = 3;
    std::vector<std::uint64_t> seen;  // read by the test only while the thread is idle
    std::atomic<bool> finished{false};
    HANDLE handle = nullptr;

    static DWORD WINAPI run(LPVOID self) {
        auto& s = *static_cast<Sleeper*>(self);
        s.seen.push_back(capture::clockNow());
        for (int i = 0; i < s.sleeps; ++i) {
            Sleep(s.milliseconds);
            s.seen.push_back(capture::clockNow());
        }
        s.finished = true;
        return 0;
    }
    ~Sleeper() {
        if (!handle) return;
        capture::releaseClock();  // a failed test still lets the thread end before it goes
        join();
    }
    void start() { handle = CreateThread(nullptr, 0, &Sleeper::run, this, 0, nullptr); }
    // After the clock is released: the main thread may wait now.
    void join() {
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
        CloseHandle(handle);
        handle = nullptr;
    }
};

DWORD WINAPI doNothing(LPVOID) { return 0; }

}  // namespace

TEST(VirtualClockTest, SleepersWakeAtTheFirstStepPastTheirTimeAndFinishTheirWorkFirst) {
    struct Case {
        DWORD milliseconds;
        std::uint32_t step;
        std::vector<std::uint64_t> expected;  // the clock at the start and after each sleep
    };
    // A sleep of m ms lasts ceil(m · 44.1) samples from the moment it begins.
    const Case cases[] = {
        {100, 1000, {0, 5000, 10000, 15000}},  // 4410 samples: woken at the next step past it
        {100, 4410, {0, 4410, 8820, 13230}},   // a step landing on the wake-up time wakes it
        {1, 1, {0, 45, 90, 135}},              // 44.1 rounds up to 45
        {1, 10, {0, 50, 100, 150}},
        {0, 7, {0, 7, 14, 21}},                     // a zero sleep still waits for the next step
        {100, 44100, {0, 44100, 88200, 132300}},    // one wake-up per step, however long the step
        {1000, 30000, {0, 60000, 120000, 180000}},  // 44100 samples: two steps each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.milliseconds << " ms, steps of " << c.step);
        capture::installClock();
        Sleeper s;
        s.milliseconds = c.milliseconds;
        s.start();
        int steps = 0;
        for (;;) {
            capture::waitUntilIdle();
            // Every wake-up due by now has been noted: waitUntilIdle waited for the work.
            const std::uint64_t now = capture::clockNow();
            std::size_t due = 0;
            while (due < c.expected.size() && c.expected[due] <= now) ++due;
            ASSERT_EQ(s.seen.size(), due) << "at " << now;
            if (s.finished) break;
            ASSERT_LT(++steps, 1000);
            capture::advanceClock(c.step);
        }
        EXPECT_EQ(s.seen, c.expected);
        capture::releaseClock();
        s.join();
        EXPECT_EQ(capture::clockFault(), nullptr);
        capture::uninstallClock();
    }
}

TEST_F(ClockTest, AnEndedThreadIsIdleAndTheClockCountsFromInstalling) {
    EXPECT_FALSE(capture::anyThreadCreated());
    capture::advanceClock(123);
    capture::installClock();
    EXPECT_EQ(capture::clockNow(), 0u);
    HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(capture::anyThreadCreated());
    capture::waitUntilIdle();  // returns: the thread has ended
    capture::releaseClock();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(capture::clockFault(), nullptr);
}

TEST_F(ClockTest, ReleaseLetsTheSleeperGoAndMakesLaterSleepsReal) {
    Sleeper s;
    s.milliseconds = 1;
    s.sleeps = 4;
    s.start();
    capture::waitUntilIdle();
    ASSERT_EQ(s.seen.size(), 1u);
    capture::releaseClock();
    // The main thread may block now (the teardown): the thread ends without the clock moving.
    s.join();
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.seen, std::vector<std::uint64_t>(5, 0));
    EXPECT_EQ(capture::clockFault(), nullptr);
    capture::waitUntilIdle();  // released: returns at once
}

TEST_F(ClockTest, MainThreadSleepsBeforeAnyThreadExistsAreRealAndHarmless) {
    Sleep(1);
    EXPECT_EQ(capture::clockFault(), nullptr);
    // The clock still governs the thread made after it.
    Sleeper s;
    s.sleeps = 1;
    s.start();
    capture::waitUntilIdle();
    capture::advanceClock(4000);
    capture::waitUntilIdle();
    EXPECT_EQ(s.seen.size(), 1u);
    capture::advanceClock(410);
    capture::waitUntilIdle();
    EXPECT_EQ(s.seen, (std::vector<std::uint64_t>{0, 4410}));
    capture::releaseClock();
    s.join();
    EXPECT_EQ(capture::clockFault(), nullptr);
}

// What would silently cost the capture its determinism, or hang it, fails loudly instead: said on
// standard error, kept as the clock's fault, and the clock released so that nothing waits for it.
TEST_F(ClockTest, BreakingTheRulesIsAFaultThatReleasesTheClock) {
    enum class Breach { secondThread, mainThreadSleeps, mainThreadWaitsForTheSleeper };
    struct Case {
        Breach breach;
        const char* said;
    };
    for (const Case& c : {Case{Breach::secondThread, "a second thread was created under the capture clock"},
                          Case{Breach::mainThreadSleeps, "the main thread slept or waited"},
                          Case{Breach::mainThreadWaitsForTheSleeper, "the main thread slept or waited"}}) {
        SCOPED_TRACE(c.said);
        capture::installClock();
        Sleeper s;
        s.milliseconds = 100000;  // only a release lets it go in this test
        s.sleeps = 1;
        s.start();
        capture::waitUntilIdle();
        testing::internal::CaptureStderr();
        HANDLE second = nullptr;
        switch (c.breach) {
            case Breach::secondThread:
                second = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
                ASSERT_NE(second, nullptr);
                break;
            case Breach::mainThreadSleeps: Sleep(1); break;
            case Breach::mainThreadWaitsForTheSleeper:
                // Would wait forever for a clock nobody moves: the fault lets the sleeper go.
                EXPECT_EQ(WaitForSingleObject(s.handle, INFINITE), WAIT_OBJECT_0);
                break;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        ASSERT_NE(capture::clockFault(), nullptr);
        EXPECT_EQ(said, std::string(capture::clockFault()) + "\n");
        s.join();
        EXPECT_EQ(s.seen.size(), 2u);
        EXPECT_EQ(s.seen.back(), 0u);
        if (second) {
            WaitForSingleObject(second, INFINITE);
            CloseHandle(second);
        }
        capture::uninstallClock();
    }
    capture::installClock();
    EXPECT_EQ(capture::clockFault(), nullptr);
}

TEST_F(ClockTest, ThreadsMadeAfterUninstallingRunInRealTime) {
    capture::uninstallClock();
    Sleeper s;
    s.milliseconds = 1;
    s.start();
    s.join();
    EXPECT_TRUE(s.finished);
    EXPECT_FALSE(capture::anyThreadCreated());
    EXPECT_EQ(capture::clockFault(), nullptr);
}
