// DirectSoundCreate and the choice of backend: stepped or silent when chosen, else SDL when an audio
// device opens, else silent (said once per process on standard error, then the demo runs on silently).
#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "platform/sound/backends.h"
#include "platform/sound/call_log.h"

namespace platform::sound {

namespace {
std::atomic<BackendChoice> choice{BackendChoice::automatic};
std::atomic<bool> silenceAnnounced{false};
}  // namespace

void chooseBackend(BackendChoice newChoice) { choice.store(newChoice); }

const char* backendName(IDirectSound* sound) {
    auto* device = dynamic_cast<SoundDevice*>(sound);
    return device ? device->backend().name() : nullptr;
}

std::vector<std::uint8_t> ringContents(IDirectSoundBuffer* buffer) {
    auto* ours = dynamic_cast<SoundBuffer*>(buffer);
    if (!ours || ours->isPrimary()) return {};
    return ours->committed();
}

}  // namespace platform::sound

using namespace platform::sound;

HRESULT DirectSoundCreate(LPCGUID deviceId, LPDIRECTSOUND* sound, LPUNKNOWN outer) {
    const bool stepped = choice.load() == BackendChoice::stepped;
    if (stepped) platform::sound::stepped::recordCall("DirectSoundCreate", 0, {deviceId != nullptr, outer != nullptr});
    if (!sound) return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (deviceId) return DSERR_NODRIVER;  // only the default device exists

    if (stepped && steppedRefusesCreate()) return DSERR_NODRIVER;
    auto* device = new SoundDevice;
    std::unique_ptr<Backend> backend;
    if (stepped) {
        backend = makeSteppedBackend(*device);
    } else if (choice.load() == BackendChoice::silent) {
        backend = makeSilentBackend();
    } else {
        backend = openSdlBackend(*device);
        if (!backend) {
            if (!silenceAnnounced.exchange(true))
                std::fprintf(stderr, "no audio device (%s): the music plays silently\n", SDL_GetError());
            backend = makeSilentBackend();
        }
    }
    device->attach(std::move(backend));
    *sound = device;
    return DS_OK;
}
