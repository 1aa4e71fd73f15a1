// Choosing the sound backend, and driving the stepped one: for tests and the capture tool.
//
// The stepped backend plays nothing by itself. Its play cursors move only in advance(frames),
// by exactly that many sample frames, and the PCM that passed the cursors (what a listener would
// have heard: every playing buffer mixed, silence where none plays) goes to the sink, in order,
// frames × 4 bytes per call (44100 Hz, 16-bit little-endian, left then right). The cursor read
// by GetCurrentPosition is exactly where advance left it: no latency.
//
// Typical capture loop, one video frame at a time:
//   chooseBackend(BackendChoice::stepped);     // before DirectSoundCreate
//   stepped::setSink(writePcm, &file);
//   ... per frame: stepped::advance(framesOfThisVideoFrame); render the frame.
//
// All functions may be called from any thread. The sink is called on the thread that called
// advance, with no lock held, so it may call back into DirectSound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dsound.h"

namespace platform::sound {

enum class BackendChoice {
    automatic,  // the SDL device when an audio device opens, else silent (said once on stderr)
    stepped,
    silent,  // no audio device is opened: the cursors move with the monotonic clock, nothing is heard
};

// Applies to the DirectSoundCreate calls that follow; automatic is the default.
void chooseBackend(BackendChoice choice);

// "sdl", "silent" or "stepped"; null for an object that is not one of ours.
const char* backendName(IDirectSound* sound);

// The bytes the device plays from a secondary buffer (what Unlock committed), on any backend.
// Empty for a primary buffer or an object that is not ours.
std::vector<std::uint8_t> ringContents(IDirectSoundBuffer* buffer);

// Calls that a test can make fail, once each, on the stepped backend.
enum class SoundCall {
    directSoundCreate,
    setCooperativeLevel,
    createPrimaryBuffer,
    setFormat,
    createSecondaryBuffer,
};

namespace stepped {

using PcmSink = void (*)(void* context, const std::uint8_t* pcm, std::size_t bytes);

// Null stops delivery (the cursors still move).
void setSink(PcmSink sink, void* context);

// Moves every playing buffer of every stepped sound object on by `frames` sample frames and hands
// the mixed frames × 4 bytes to the sink.
void advance(std::uint32_t frames);

// Sample frames advanced since the process began.
std::uint64_t framesAdvanced();

// Successful Play calls with DSBPLAY_LOOPING on secondary buffers of stepped objects since the
// process began (a restart counts again): the capture begins when the music's ring first plays.
std::uint64_t loopingPlays();

// The next such call on a stepped object fails (DirectSoundCreate with DSERR_NODRIVER, the
// others with DSERR_INVALIDCALL).
void failNext(SoundCall call);

// Every secondary buffer of the stepped objects becomes lost (stopped; Lock and Play fail with
// DSERR_BUFFERLOST). The next `refusedRestores` Restore calls fail too; restoreNever: all do.
constexpr std::uint32_t restoreNever = 0xFFFFFFFFu;
void loseBuffers(std::uint32_t refusedRestores = 0);

// Sound objects and buffers of the stepped backend not yet released: 0 when nothing leaked.
std::size_t liveObjects();

// Forgets the sink, pending failures and refused restores.
void reset();

}  // namespace stepped
}  // namespace platform::sound
