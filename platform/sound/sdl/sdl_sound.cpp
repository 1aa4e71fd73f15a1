// The SDL2 backend: the default audio device at 44100 Hz, 16-bit stereo (SDL converts if the
// hardware differs). SDL's callback takes one period of frames from the playing buffers.
//
// The audible position. At a callback the device has just been handed the period it took, and is
// still playing what it was handed before: we count two periods as queued (SDL's drivers double
// buffer). From then on the position advances with time, a period per callback interval, and is
// never let past what was handed over, so a stalled device stops the clock instead of running
// ahead. Callback times arrive with the audio thread's wake-up jitter; a delay-locked loop
// (second order, 0.5 Hz bandwidth) filters them into a smooth time line, and also learns the
// device's true rate, so the cursor tracks what the device actually consumes. The buffers keep
// their cursors from moving backwards.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "platform/sound/backends.h"

namespace platform::sound {

namespace {

constexpr Uint16 requestedPeriodFrames = 2048;  // about 46 ms
constexpr double queuedPeriods = 2;
constexpr double loopBandwidthHz = 0.5;
constexpr double relockPeriods = 4;  // a callback this far off the prediction restarts the loop

class SdlBackend final : public Backend {
public:
    explicit SdlBackend(SoundDevice& owner) : device(owner) {}

    ~SdlBackend() override {
        if (deviceId) SDL_CloseAudioDevice(deviceId);  // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(deviceRate);
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = requestedPeriodFrames;
        want.callback = &SdlBackend::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (deviceId == 0) return false;
        periodFrames = have.samples ? have.samples : requestedPeriodFrames;
        periodSeconds = static_cast<double>(periodFrames) / deviceRate;
        const double omega = 2 * std::numbers::pi * loopBandwidthHz * periodSeconds;
        gainB = std::sqrt(2.0) * omega;
        gainC = omega * omega;
        SDL_PauseAudioDevice(deviceId, 0);
        return true;
    }

    const char* name() const override { return "sdl"; }

    std::uint64_t framesInFlight() override {
        if (!locked) return 0;
        const double periods = (seconds() - periodStart) / (nextPeriodStart - periodStart);
        double audible = static_cast<double>(framesHanded) - queuedPeriods * periodFrames + periods * periodFrames;
        audible = std::clamp(audible, 0.0, static_cast<double>(framesHanded));
        return framesHanded - static_cast<std::uint64_t>(audible);
    }

private:
    static void SDLCALL callback(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlBackend*>(userdata);
        const double now = self->seconds();
        const auto frames = static_cast<std::uint32_t>(length) / frameBytes;
        std::lock_guard<std::mutex> guard(self->device.lock);
        self->device.take(stream, frames);
        self->framesHanded += frames;
        self->track(now);
    }

    // The loop: periodStart is the filtered time of the latest callback, nextPeriodStart the
    // predicted time of the next one, filteredPeriod the learned callback interval.
    void track(double now) {
        if (!locked || std::fabs(now - nextPeriodStart) > relockPeriods * periodSeconds) {
            periodStart = now;
            filteredPeriod = periodSeconds;
            nextPeriodStart = now + filteredPeriod;
            locked = true;
            return;
        }
        const double error = now - nextPeriodStart;
        periodStart = nextPeriodStart;
        nextPeriodStart += gainB * error + filteredPeriod;
        filteredPeriod += gainC * error;
    }

    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch).count(); }

    SoundDevice& device;
    SDL_AudioDeviceID deviceId = 0;
    const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    std::uint32_t periodFrames = requestedPeriodFrames;
    double periodSeconds = 0;
    double gainB = 0;
    double gainC = 0;
    // Under the device's lock.
    bool locked = false;
    std::uint64_t framesHanded = 0;
    double periodStart = 0;
    double nextPeriodStart = 0;
    double filteredPeriod = 0;
};

}  // namespace

std::unique_ptr<Backend> openSdlBackend(SoundDevice& device) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto backend = std::make_unique<SdlBackend>(device);
    if (!backend->open()) return nullptr;  // the destructor quits the subsystem again
    return backend;
}

}  // namespace platform::sound
