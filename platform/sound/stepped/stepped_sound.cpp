// The stepped backend and its process-wide control (platform/sound/sound_control.h): cursors move
// only in advance(), and test faults (failing calls, lost buffers) are armed here.
//
// Lock order: deviceMutex, then a sound object's lock, then faultMutex. A sound object consults
// the faults under its own lock, so they have a mutex of their own.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/sound/backends.h"

namespace platform::sound {

namespace {

struct SteppedHub {
    // This mutex guards the device list, the sink, its context and `advanced`.
    std::mutex deviceMutex;
    std::vector<SoundDevice*> devices;  // stepped sound objects alive
    stepped::PcmSink sink = nullptr;
    void* sinkContext = nullptr;
    std::uint64_t advanced = 0;
    // It is atomic because it is incremented under a sound object's lock, not deviceMutex, and
    // loopingPlays reads it without taking any lock.
    std::atomic<std::uint64_t> loopingPlays{0};  // counted under a sound object's lock

    std::mutex faultMutex;
    // The bit index is the enumerator's value. Arming the same call twice before it runs still
    // fails only one call.
    unsigned pendingFailures = 0;  // one bit per SoundCall
    std::uint32_t refusedRestores = 0;

    // Testing and clearing under faultMutex means exactly one caller sees an armed failure.
    bool consumeFailure(SoundCall call) {
        const unsigned bit = 1u << static_cast<unsigned>(call);
        std::lock_guard<std::mutex> guard(faultMutex);
        const bool armed = (pendingFailures & bit) != 0;
        pendingFailures &= ~bit;
        return armed;
    }
};

SteppedHub& hub() {
    // Built on first use.
    static SteppedHub instance;
    return instance;
}

class SteppedBackend final : public Backend {
public:
    explicit SteppedBackend(SoundDevice& owner) : device(owner) {
        std::lock_guard<std::mutex> guard(hub().deviceMutex);
        // The device is listed from the backend's construction until its destruction.
        // SoundDevice's destructor destroys the backend first, so advance never reaches a device
        // whose members are going.
        hub().devices.push_back(&device);
    }
    ~SteppedBackend() override {
        std::lock_guard<std::mutex> guard(hub().deviceMutex);
        auto& devices = hub().devices;
        devices.erase(std::remove(devices.begin(), devices.end(), &device), devices.end());
    }

    const char* name() const override { return "stepped"; }
    void played(bool looping) override {
        if (looping) ++hub().loopingPlays;
    }
    bool refuse(SoundCall call) override { return hub().consumeFailure(call); }
    bool recordsCalls() const override { return true; }
    // The count goes down once per refusal. restoreNever is never decremented, so every Restore
    // fails.
    bool refuseRestore() override {
        std::lock_guard<std::mutex> guard(hub().faultMutex);
        std::uint32_t& refused = hub().refusedRestores;
        if (refused == 0) return false;
        if (refused != stepped::restoreNever) --refused;
        return true;
    }

private:
    SoundDevice& device;
};

}  // namespace

std::unique_ptr<Backend> makeSteppedBackend(SoundDevice& device) { return std::make_unique<SteppedBackend>(device); }

bool steppedRefusesCreate() { return hub().consumeFailure(SoundCall::directSoundCreate); }

namespace stepped {

void setSink(PcmSink sink, void* context) {
    std::lock_guard<std::mutex> guard(hub().deviceMutex);
    hub().sink = sink;
    hub().sinkContext = context;
}

void advance(std::uint32_t frames) {
    // For example, 735 frames make a 2940-byte block.
    std::vector<std::uint8_t> pcm(std::size_t{frames} * frameBytes, 0);
    std::vector<std::uint8_t> part;
    PcmSink sink;
    void* context;
    {
        std::lock_guard<std::mutex> guard(hub().deviceMutex);
        for (SoundDevice* device : hub().devices) {
            part.resize(pcm.size());
            {
                std::lock_guard<std::mutex> deviceGuard(device->lock);
                // take zeroes `part` before mixing this device's buffers into it, so one device's
                // leftovers never reach the next.
                device->take(part.data(), frames);
            }
            // Each sound object's mix is added into the block with saturation, like buffers within
            // one object.
            mixSamples(pcm.data(), part.data(), part.size());
        }
        // This counts even when no stepped object exists.
        hub().advanced += frames;
        sink = hub().sink;
        context = hub().sinkContext;
    }
    // The sink is called after deviceMutex is released, so a sink that creates or releases a sound
    // object can take that mutex again.
    if (sink) sink(context, pcm.data(), pcm.size());
}

std::uint64_t framesAdvanced() {
    std::lock_guard<std::mutex> guard(hub().deviceMutex);
    return hub().advanced;
}

std::uint64_t loopingPlays() { return hub().loopingPlays.load(); }

void failNext(SoundCall call) {
    std::lock_guard<std::mutex> guard(hub().faultMutex);
    hub().pendingFailures |= 1u << static_cast<unsigned>(call);
}

void loseBuffers(std::uint32_t refusedRestores) {
    {
        // The count is set and faultMutex released before deviceMutex is taken, which keeps the
        // lock order.
        std::lock_guard<std::mutex> guard(hub().faultMutex);
        hub().refusedRestores = refusedRestores;
    }
    std::lock_guard<std::mutex> guard(hub().deviceMutex);
    for (SoundDevice* device : hub().devices) {
        std::lock_guard<std::mutex> deviceGuard(device->lock);
        device->loseBuffers();
    }
}

std::size_t liveObjects() {
    std::lock_guard<std::mutex> guard(hub().deviceMutex);
    std::size_t count = 0;
    for (SoundDevice* device : hub().devices) {
        std::lock_guard<std::mutex> deviceGuard(device->lock);
        // Each object counts once, plus its unreleased buffers, primary included.
        count += 1 + device->bufferObjects();
    }
    return count;
}

// This leaves `advanced`, loopingPlays and any lost buffers as they are.
void reset() {
    {
        std::lock_guard<std::mutex> guard(hub().deviceMutex);
        hub().sink = nullptr;
        hub().sinkContext = nullptr;
    }
    std::lock_guard<std::mutex> guard(hub().faultMutex);
    hub().pendingFailures = 0;
    hub().refusedRestores = 0;
}

}  // namespace stepped
}  // namespace platform::sound
