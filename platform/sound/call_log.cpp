// The call log of the stepped sound objects (platform/sound/call_log.h).
#include "platform/sound/call_log.h"

#include <atomic>
#include <mutex>

#include "platform/sound/sound_device.h"

namespace platform::sound {

namespace {

// The `on` flag is atomic so callers can test it without taking the lock; the mutex guards
// `records`.
struct CallLog {
    std::atomic<bool> on{false};
    std::mutex mutex;
    std::vector<stepped::CallRecord> records;
};

// A function-local static, built on first use and shared by all threads.
CallLog& callLog() {
    static CallLog instance;
    return instance;
}

}  // namespace

namespace stepped {

std::string CallRecord::text() const {
    std::string out = call + " #" + std::to_string(object) + " (";
    for (std::size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + std::to_string(args[i]);
    return out + ")";
}

// Switched under the mutex so that no record is added while the log is being cleared.
void setRecording(bool on) {
    std::lock_guard<std::mutex> guard(callLog().mutex);
    if (on) callLog().records.clear();
    callLog().on.store(on);
}

std::vector<CallRecord> recordedCalls() {
    std::lock_guard<std::mutex> guard(callLog().mutex);
    return callLog().records;
}

void recordCall(const std::string& call, std::uint32_t object, std::vector<std::uint32_t> args) {
    // The first test avoids the lock while recording is off. The second test, made under the lock,
    // drops a call that races with setRecording(false).
    if (!callLog().on.load()) return;
    std::lock_guard<std::mutex> guard(callLog().mutex);
    if (callLog().on.load()) callLog().records.push_back({call, object, std::move(args)});
}

std::vector<std::uint32_t> formatArgs(const WAVEFORMATEX& f) {
    return {f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign, f.wBitsPerSample, f.cbSize};
}

}  // namespace stepped

void logCall(Backend& backend, const char* call, std::uint32_t object, std::vector<std::uint32_t> args) {
    // Only backends that report recordsCalls are logged, so silent and SDL objects stay out of the
    // log.
    if (callLog().on.load() && backend.recordsCalls()) stepped::recordCall(call, object, std::move(args));
}

void logCall(Backend& backend, const char* call, std::uint32_t object, std::initializer_list<std::uint32_t> args) {
    if (callLog().on.load() && backend.recordsCalls())
        stepped::recordCall(call, object, std::vector<std::uint32_t>(args));
}

}  // namespace platform::sound
