// The three backends, as the sound object's creation picks them.
#pragma once

#include <memory>

#include "platform/sound/sound_device.h"

namespace platform::sound {

// Null when no audio device opens (SDL's error is then in SDL_GetError()).
std::unique_ptr<Backend> openSdlBackend(SoundDevice& device);
std::unique_ptr<Backend> makeSilentBackend();
// Registers the device with the process-wide stepped control until the backend goes.
std::unique_ptr<Backend> makeSteppedBackend(SoundDevice& device);
// Whether the stepped control wants this DirectSoundCreate to fail (once).
bool steppedRefusesCreate();

}  // namespace platform::sound
