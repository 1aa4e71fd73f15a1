// Threads, sleeps and waits normally run in real time. Hooks put something else behind the
// threads created while they are set: the capture mode's virtual clock (those threads are busy
// until they sleep or end, their sleeps wait for virtual time, and it hears of every blocking
// wait or sleep on any other thread, the main thread, before it blocks), or a test's gate that
// holds a thread at its sleeps.
#pragma once

#include "platform/win32.h"

namespace platform {

struct ThreadHooks {
    void (*threadCreated)();            // before the new thread can run
    void (*threadEnded)();              // on the thread, after its routine returned
    void (*sleep)(DWORD milliseconds);  // Sleep on a thread created under the hooks
    void (*blockingWait)();             // before Sleep or WaitForSingleObject on any other thread
};

// Null restores real time. Set before the threads it should see are created.
void setThreadHooks(const ThreadHooks* hooks);

// Hears every SetPriorityClass on the current process, with its class, before it takes effect
// (a test puts it among the other calls it records). Null: nobody listens.
void setPriorityClassObserver(void (*observer)(DWORD priorityClass));

}  // namespace platform
