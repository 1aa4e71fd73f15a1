// IDirectSound on every backend: buffer creation with its checks, the cooperative level, and the
// mixing step a backend calls to take frames from the playing buffers.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "platform/sound/call_log.h"
#include "platform/sound/sound_device.h"

namespace platform::sound {

// The two sizes DirectSound takes: the record as declared, and the older one that ends before
// guid3DAlgorithm. A size made for another pointer width (36 is the 32-bit record) is refused.
constexpr DWORD descSize = sizeof(DSBUFFERDESC);
constexpr DWORD olderDescSize = offsetof(DSBUFFERDESC, guid3DAlgorithm);

bool isDeviceFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 2 && f.nSamplesPerSec == deviceRate &&
           f.wBitsPerSample == 16 && f.nBlockAlign == frameBytes && f.nAvgBytesPerSec == deviceRate * frameBytes;
}

static std::vector<std::uint32_t> describe(const DSBUFFERDESC& desc) {
    const auto* guid = reinterpret_cast<const unsigned char*>(&desc.guid3DAlgorithm);
    const bool guidGiven =
        std::any_of(guid, guid + sizeof desc.guid3DAlgorithm, [](unsigned char b) { return b != 0; });
    std::vector<std::uint32_t> args{desc.dwSize, desc.dwFlags, desc.dwBufferBytes, desc.dwReserved, guidGiven};
    if (desc.lpwfxFormat) {
        const auto format = stepped::formatArgs(*desc.lpwfxFormat);
        args.insert(args.end(), format.begin(), format.end());
    }
    return args;
}

SoundDevice::~SoundDevice() {
    // First: no backend callback or control may reach us once the members start going.
    backend_.reset();
}

ULONG SoundDevice::AddRef() { return references.fetch_add(1) + 1; }

ULONG SoundDevice::Release() {
    const ULONG left = references.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT SoundDevice::SetCooperativeLevel(HWND window, DWORD newLevel) {
    logCall(*backend_, "SetCooperativeLevel", 0,
            {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)), newLevel});
    if (newLevel < DSSCL_NORMAL || newLevel > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(lock);
    if (backend_->refuse(SoundCall::setCooperativeLevel)) return DSERR_INVALIDCALL;
    level = newLevel;
    return DS_OK;
}

HRESULT SoundDevice::CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** result, LPUNKNOWN outer) {
    if (desc) logCall(*backend_, "CreateSoundBuffer", 0, describe(*desc));
    if (!result) return DSERR_INVALIDPARAM;
    *result = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (!desc || (desc->dwSize != descSize && desc->dwSize != olderDescSize)) return DSERR_INVALIDPARAM;

    const bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    if (primary) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    } else {
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (!isDeviceFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
        const DWORD bytes = desc->dwBufferBytes;
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % frameBytes != 0) return DSERR_INVALIDPARAM;
    }

    std::lock_guard<std::mutex> guard(lock);
    backend_->catchUp(*this);
    if (backend_->refuse(primary ? SoundCall::createPrimaryBuffer : SoundCall::createSecondaryBuffer))
        return DSERR_INVALIDCALL;
    SoundBuffer* buffer = nullptr;
    try {
        buffers.reserve(buffers.size() + 1);  // so that listing the new buffer cannot throw
        buffer = new SoundBuffer(*this, primary, primary ? 0 : desc->dwBufferBytes);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    if (!primary) buffers.push_back(buffer);
    ++liveBuffers;
    *result = buffer;
    return DS_OK;
}

void SoundDevice::forget(SoundBuffer* buffer) {
    std::lock_guard<std::mutex> guard(lock);
    buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
    --liveBuffers;
}

void SoundDevice::take(std::uint8_t* out, std::uint32_t frames) {
    if (out) std::memset(out, 0, std::size_t{frames} * frameBytes);
    for (SoundBuffer* buffer : buffers) buffer->takeInto(out, frames * frameBytes);
}

void SoundDevice::loseBuffers() {
    for (SoundBuffer* buffer : buffers) buffer->lose();
}

}  // namespace platform::sound
