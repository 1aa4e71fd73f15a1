// The sound object and its buffers, shared by every backend. A backend decides only how time
// passes: who takes frames from the playing buffers (take), and how many of the frames taken are
// not audible yet (framesInFlight). The device's format is fixed: 44100 Hz, 16-bit stereo.
//
// Locking: one mutex per sound object (`lock`) guards its buffer list and every buffer's state and
// bytes; the backend's own callback takes it too. Lock hands out a staging copy and Unlock commits
// it under the mutex, so the device never reads bytes while the application writes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound.h"
#include "platform/sound/sound_control.h"

namespace platform::sound {

constexpr DWORD deviceRate = 44100;  // frames per second
constexpr DWORD frameBytes = 4;      // 16-bit left, 16-bit right

bool isDeviceFormat(const WAVEFORMATEX& format);

// Adds little-endian 16-bit samples of src onto dst, saturating.
void mixSamples(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes);

class SoundDevice;

struct Backend {
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // Under the lock, before any buffer is read or changed: a backend whose time runs by itself
    // takes the frames due by now.
    virtual void catchUp(SoundDevice&) {}
    // Under the lock: frames already taken from the buffers that are not audible yet.
    virtual std::uint64_t framesInFlight() { return 0; }
    // Under the lock: Play succeeded on a secondary buffer.
    virtual void played(bool /*looping*/) {}
    // Test faults; only the stepped backend has them.
    virtual bool refuse(SoundCall) { return false; }
    virtual bool refuseRestore() { return false; }
    // Whether calls on this object go to the call log (platform/sound/call_log.h).
    virtual bool recordsCalls() const { return false; }
};

class SoundBuffer;

class SoundDevice final : public IDirectSound {
public:
    SoundDevice() = default;
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Once, right after construction.
    void attach(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }
    Backend& backend() { return *backend_; }

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** buffer, LPUNKNOWN outer) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

    // Under the lock. Takes `frames` frames from every playing buffer and mixes them into out
    // (frames × 4 bytes, zeros where nothing plays); with out null the cursors just move on.
    void take(std::uint8_t* out, std::uint32_t frames);
    // Under the lock.
    void loseBuffers();
    std::size_t bufferObjects() const { return liveBuffers; }

    // A buffer's last Release (takes the lock).
    void forget(SoundBuffer* buffer);

    std::mutex lock;
    DWORD level = 0;                               // cooperative level; 0 until set
    std::atomic<std::uint32_t> buffersCreated{0};  // numbers the buffers in the call log

private:
    ~SoundDevice() override;

    std::atomic<ULONG> references{1};
    std::unique_ptr<Backend> backend_;
    std::vector<SoundBuffer*> buffers;  // secondary buffers; the primary never plays bytes
    std::size_t liveBuffers = 0;        // primary and secondary, not yet released
};

class SoundBuffer final : public IDirectSoundBuffer {
public:
    // bytes: 0 for the primary buffer. May throw std::bad_alloc.
    SoundBuffer(SoundDevice& device, bool primary, DWORD bytes);
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCurrentPosition(DWORD* currentPlayCursor, DWORD* currentWriteCursor) override;
    HRESULT SetFormat(LPCWAVEFORMATEX format) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audioPtr1, DWORD* audioBytes1, LPVOID* audioPtr2,
                 DWORD* audioBytes2, DWORD flags) override;
    HRESULT Unlock(LPVOID audioPtr1, DWORD audioBytes1, LPVOID audioPtr2, DWORD audioBytes2) override;
    HRESULT SetCurrentPosition(DWORD newPosition) override;
    HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT Restore() override;

    // Under the device's lock.
    void takeInto(std::uint8_t* out, std::uint32_t bytes);
    void lose();
    // Takes the lock.
    std::vector<std::uint8_t> committed();
    bool isPrimary() const { return primary; }
    const std::uint32_t serial;  // the buffer's number in the call log

private:
    ~SoundBuffer() override = default;
    DWORD size() const { return static_cast<DWORD>(ring.size()); }
    DWORD takePoint() const;
    std::uint64_t audibleBytes();  // updates `heard`
    void restartAt(DWORD offset);

    SoundDevice& device;
    const bool primary;
    std::atomic<ULONG> references{1};
    std::vector<std::uint8_t> ring;     // what the device plays
    std::vector<std::uint8_t> staging;  // what Lock hands out, same offsets as the ring
    // Play state. Since `origin` was set (SetCurrentPosition, Play from stopped) the device has
    // taken `taken` bytes, of which `heard` were reported audible; `heard` only grows, which keeps
    // the play cursor from moving backwards.
    DWORD origin = 0;
    std::uint64_t taken = 0;
    std::uint64_t heard = 0;
    bool playing = false;
    bool looping = false;
    bool lost = false;
};

}  // namespace platform::sound
