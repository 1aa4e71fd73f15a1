// Win32 threads, waits, sleeps, critical sections and process priority on POSIX threads.
//
// A thread handle is a small reference-counted record shared by the thread and the handle's
// holder; CloseHandle drops the holder's share, the thread drops its own when it ends, so either
// may go first. With thread hooks set (capture mode), sleeps and waits follow a virtual clock.
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "platform/thread_hooks.h"
#include "platform/win32.h"

namespace {

struct ThreadRecord {
    ThreadRecord(LPTHREAD_START_ROUTINE r, LPVOID p, const platform::ThreadHooks* h)
        : routine(r), parameter(p), hooks(h) {}
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    const platform::ThreadHooks* hooks;  // those in force when the thread was made
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<int> references{2};  // the thread and the handle

    void release() {
        if (references.fetch_sub(1) == 1) delete this;
    }
};

// The hooks this thread was created under; null for threads made in real time (and the main thread).
thread_local const platform::ThreadHooks* threadHooks = nullptr;

void* threadMain(void* argument) {
    auto* record = static_cast<ThreadRecord*>(argument);
    threadHooks = record->hooks;
    record->routine(record->parameter);
    if (record->hooks) record->hooks->threadEnded();
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->done = true;
    }
    record->finished.notify_all();
    record->release();
    return nullptr;
}

// Handles that are threads carry this tag first, so CloseHandle can tell them from a process handle.
struct HandleTag {
    ThreadRecord* thread;
};

int processAnchor;

void realSleep(DWORD milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {}
}

std::atomic<const platform::ThreadHooks*> activeHooks{nullptr};

// A thread of the real-time world (the main thread) is about to block: the virtual clock
// decides whether that may happen (see platform/capture/virtual_clock.h).
void beforeBlocking() {
    if (threadHooks) return;
    if (const platform::ThreadHooks* hooks = activeHooks.load()) hooks->blockingWait();
}

}  // namespace

namespace platform {
void setThreadHooks(const ThreadHooks* hooks) { activeHooks.store(hooks); }
}  // namespace platform

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD,
                    DWORD* threadId) {
    if (!routine) return nullptr;
    const platform::ThreadHooks* hooks = activeHooks.load();
    auto* record = new ThreadRecord(routine, parameter, hooks);
    if (hooks) hooks->threadCreated();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize) pthread_attr_setstacksize(&attributes, stackSize < 65536 ? 65536 : stackSize);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, threadMain, record);
    pthread_attr_destroy(&attributes);
    if (error) {
        if (hooks) hooks->threadEnded();
        delete record;
        return nullptr;
    }
    static std::atomic<DWORD> nextId{1};
    if (threadId) *threadId = nextId.fetch_add(1);
    return new HandleTag{record};
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (!handle || handle == GetCurrentProcess()) return WAIT_FAILED;
    ThreadRecord* record = static_cast<HandleTag*>(handle)->thread;
    beforeBlocking();
    std::unique_lock<std::mutex> lock(record->mutex);
    if (milliseconds == INFINITE) {
        record->finished.wait(lock, [&] { return record->done; });
        return WAIT_OBJECT_0;
    }
    return record->finished.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return record->done; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle || handle == GetCurrentProcess()) return FALSE;
    auto* tag = static_cast<HandleTag*>(handle);
    tag->thread->release();
    delete tag;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (threadHooks) {
        threadHooks->sleep(milliseconds);
        return;
    }
    beforeBlocking();
    realSleep(milliseconds);
}

DWORD GetTickCount() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }
void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(&section->mutex); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }

HANDLE GetCurrentProcess() { return &processAnchor; }

namespace {
std::atomic<void (*)(DWORD)> priorityClassObserver{nullptr};
}  // namespace

void platform::setPriorityClassObserver(void (*observer)(DWORD)) { priorityClassObserver.store(observer); }

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
    if (process != GetCurrentProcess()) return FALSE;
    if (auto observer = priorityClassObserver.load()) observer(priorityClass);
    // Best effort: raising priority needs rights an ordinary user lacks, and that is fine.
    const int nice = priorityClass == HIGH_PRIORITY_CLASS ? -10 : 0;
    return setpriority(PRIO_PROCESS, 0, nice) == 0 ? TRUE : FALSE;
}
