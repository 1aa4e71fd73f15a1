// The silent backend, for machines without an audio device: nothing is heard, and the buffers'
// cursors move with the monotonic clock from the moment the sound object was made, so the music
// clock keeps real time. Frames are taken lazily, whenever a buffer is used.
#include <chrono>

#include "platform/sound/backends.h"

namespace platform::sound {

namespace {

class SilentBackend final : public Backend {
public:
    const char* name() const override { return "silent"; }

    void catchUp(SoundDevice& device) override {
        using namespace std::chrono;
        const auto elapsed = duration_cast<nanoseconds>(steady_clock::now() - start).count();
        // Whole seconds and the rest apart, so the product cannot overflow however long we run.
        const std::uint64_t due = static_cast<std::uint64_t>(elapsed / 1000000000) * deviceRate +
                                  static_cast<std::uint64_t>(elapsed % 1000000000) * deviceRate / 1000000000;
        while (framesTaken < due) {
            const std::uint64_t step = std::min<std::uint64_t>(due - framesTaken, deviceRate);
            device.take(nullptr, static_cast<std::uint32_t>(step));
            framesTaken += step;
        }
    }

private:
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::uint64_t framesTaken = 0;
};

}  // namespace

std::unique_ptr<Backend> makeSilentBackend() { return std::make_unique<SilentBackend>(); }

}  // namespace platform::sound
