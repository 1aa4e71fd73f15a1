// Threads, sleeps and waits normally run in real time. The capture mode puts a virtual clock
// behind them: threads created while the hooks are set are counted as busy until they sleep or
// end, their sleeps wait for virtual time, and a blocking wait or sleep on any other thread (the
// main thread, tearing down) tells the clock that nothing will advance it any more.
#pragma once

#include "platform/win32.h"

namespace platform {

struct ThreadHooks {
    void (*threadCreated)();              // before the new thread can run
    void (*threadEnded)();                // on the thread, after its routine returned
    void (*sleep)(DWORD milliseconds);    // Sleep on a thread created under the hooks
    void (*blockingWait)();               // before Sleep or WaitForSingleObject on any other thread
};

// Null restores real time. Set before the threads it should see are created.
void setThreadHooks(const ThreadHooks* hooks);

}  // namespace platform
