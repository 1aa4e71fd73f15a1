// IDirectSoundBuffer on every backend: the ring, its staging copy for Lock/Unlock, the play state
// and the audible play cursor. Every method takes the device's lock and first lets the backend
// catch up, so positions are as of the call.
#include <algorithm>
#include <cstring>

#include "platform/sound/call_log.h"
#include "platform/sound/sound_device.h"

namespace platform::sound {

// A lone buffer comes out unchanged (dst starts as zeros); several playing at once are heard
// together.
void mixSamples(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
    // Reads the bytes as 16-bit little-endian samples, two at a time; an odd trailing byte is left
    // as it is.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        // The pair is built low byte first and cast to int16, so a set top bit reads as negative:
        // bytes 0x00 0x80 give -32768.
        const int a = static_cast<std::int16_t>(dst[i] | dst[i + 1] << 8);
        const int b = static_cast<std::int16_t>(src[i] | src[i + 1] << 8);
        // The sum is clamped rather than wrapped, so 30000 plus 10000 becomes 32767 instead of a
        // negative sample.
        const int sum = std::clamp(a + b, -32768, 32767);
        dst[i] = static_cast<std::uint8_t>(sum & 0xFF);
        dst[i + 1] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    }
}

// The serial comes from the device's counter, so buffers are numbered 1, 2, 3 in creation order
// for each sound object. The reference taken on the device keeps it alive as long as any buffer is
// alive.
SoundBuffer::SoundBuffer(SoundDevice& owner, bool isPrimary, DWORD bytes)
    : serial(++owner.buffersCreated), device(owner), primary(isPrimary), ring(bytes, 0), staging(bytes, 0) {
    device.AddRef();
}

ULONG SoundBuffer::AddRef() { return references.fetch_add(1) + 1; }

ULONG SoundBuffer::Release() {
    const ULONG left = references.fetch_sub(1) - 1;
    if (left == 0) {
        // The device is held by reference before the delete, because the member is gone
        // afterwards.
        SoundDevice& owner = device;
        // forget takes the device lock, so Release must be called without it held.
        owner.forget(this);  // playback ends here: the device no longer sees this buffer
        delete this;
        // The device's own reference goes last, since this may delete the device.
        owner.Release();
    }
    return left;
}

// The next byte the device will take. For example, with size 8000, origin 6000 and taken 3000,
// this gives 1000.
DWORD SoundBuffer::takePoint() const { return static_cast<DWORD>((origin + taken) % size()); }

// The bytes taken minus the backend's frames still in flight, converted to bytes and floored at
// zero. For example, taken 16384 with 2048 frames in flight gives 8192. When the buffer is
// stopped, this returns the last heard value unchanged.
std::uint64_t SoundBuffer::audibleBytes() {
    if (playing) {
        const std::uint64_t inFlight = device.backend().framesInFlight() * frameBytes;
        const std::uint64_t now = taken - std::min(taken, inFlight);
        heard = std::max(heard, now);
    }
    return heard;
}

// From here on, the take point and the play cursor both count from `offset`.
void SoundBuffer::restartAt(DWORD offset) {
    origin = offset;
    taken = 0;
    heard = 0;
}

// Takes data in runs that end at the ring's end, so a request that crosses the end wraps around to
// the start. When out is null, only the cursors move.
void SoundBuffer::takeInto(std::uint8_t* out, std::uint32_t bytes) {
    while (bytes > 0 && playing && !lost) {
        const DWORD at = takePoint();
        const DWORD run = std::min<DWORD>(bytes, size() - at);
        if (out) {
            mixSamples(out, ring.data() + at, run);
            out += run;
        }
        taken += run;
        bytes -= run;
        // A non-looping buffer stops at its last byte and rewinds to 0. The rest of the request
        // stays as the zeros take wrote. For example, at 7000 of 8000 with 2048 bytes wanted, 1000
        // are mixed and playback ends.
        if (!looping && at + run == size()) {
            playing = false;
            restartAt(0);
        }
    }
}

void SoundBuffer::lose() {
    lost = true;
    playing = false;
    // The position is kept at the take point, so a Play after Restore resumes from there.
    restartAt(takePoint());
}

std::vector<std::uint8_t> SoundBuffer::committed() {
    std::lock_guard<std::mutex> guard(device.lock);
    // Copied under the lock, so a running callback never mixes from a half-copied ring.
    return ring;
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) {
    logCall(device.backend(), "GetCurrentPosition", serial, {playCursor != nullptr, writeCursor != nullptr});
    std::lock_guard<std::mutex> guard(device.lock);
    device.backend().catchUp(device);
    DWORD play = 0;
    DWORD write = 0;
    if (!primary) {
        // The play cursor trails the write cursor by the bytes still in flight. For a primary
        // buffer, both cursors are reported as 0.
        play = static_cast<DWORD>((origin + audibleBytes()) % size());
        write = takePoint();
    }
    if (playCursor) *playCursor = play;
    if (writeCursor) *writeCursor = write;
    return DS_OK;
}

HRESULT SoundBuffer::SetFormat(LPCWAVEFORMATEX format) {
    logCall(device.backend(), "SetFormat", serial,
            format ? stepped::formatArgs(*format) : std::vector<std::uint32_t>{});
    // The checks run in this order: a secondary buffer is refused before a null format, then the
    // level, then an armed test fault, and finally only the device's own format is accepted.
    if (!primary) return DSERR_INVALIDCALL;
    if (!format) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(device.lock);
    if (device.level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (device.backend().refuse(SoundCall::setFormat)) return DSERR_INVALIDCALL;
    return isDeviceFormat(*format) ? DS_OK : DSERR_BADFORMAT;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, DWORD* bytes1, LPVOID* ptr2, DWORD* bytes2,
                          DWORD flags) {
    logCall(device.backend(), "Lock", serial, {offset, bytes, flags});
    // On every failure from here on, the outputs read as null and zero.
    if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
    *ptr1 = nullptr;
    *bytes1 = 0;
    if (ptr2) *ptr2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (primary) return DSERR_INVALIDCALL;

    std::lock_guard<std::mutex> guard(device.lock);
    device.backend().catchUp(device);
    if (lost) return DSERR_BUFFERLOST;
    // With DSBLOCK_FROMWRITECURSOR the offset is replaced by the take point; with
    // DSBLOCK_ENTIREBUFFER the length is replaced by the whole size.
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = takePoint();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size();
    if (offset >= size() || bytes == 0 || bytes > size()) return DSERR_INVALIDPARAM;
    // For example, with size 8000, offset 6000 and 4000 bytes, the first piece is 2000 bytes and
    // the second is 2000 bytes from the start.
    const DWORD first = std::min(bytes, size() - offset);
    const DWORD second = bytes - first;
    // A lock that wraps needs both second outputs.
    if (second > 0 && (!ptr2 || !bytes2)) return DSERR_INVALIDPARAM;

    // The caller sees the bytes as they are; what it leaves alone is committed unchanged.
    std::memcpy(staging.data() + offset, ring.data() + offset, first);
    // The wrapped piece always begins at offset 0 of both copies.
    std::memcpy(staging.data(), ring.data(), second);
    *ptr1 = staging.data() + offset;
    *bytes1 = first;
    if (second > 0) {
        *ptr2 = staging.data();
        *bytes2 = second;
    }
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) {
    if (primary) return DSERR_INVALIDCALL;
    std::uint8_t* const base = staging.data();
    const auto* p1 = static_cast<std::uint8_t*>(ptr1);
    const auto* p2 = static_cast<std::uint8_t*>(ptr2);
    // Only pointers Lock handed out, and no more bytes than lie behind them. Compared as numbers:
    // a foreign pointer is not ordered with ours.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p1);
    const bool firstOk =
        (!p1 && bytes1 == 0) || (first >= start && first - start < size() && bytes1 <= size() - (first - start));
    // Lock only ever hands out the base as the second pointer.
    const bool secondOk = (!p2 && bytes2 == 0) || (p2 == base && bytes2 <= size());
    auto where = [&](const std::uint8_t* p, bool ok) {
        // The log records offsets or markers, never pointer values.
        return !p ? stepped::noPointer : ok ? static_cast<std::uint32_t>(p - base) : stepped::foreignPointer;
    };
    logCall(device.backend(), "Unlock", serial, {where(p1, firstOk), bytes1, where(p2, secondOk), bytes2});
    if (!firstOk || !secondOk) return DSERR_INVALIDPARAM;

    std::lock_guard<std::mutex> guard(device.lock);
    // The staging bytes return to the same offsets in the ring.
    if (p1) std::memcpy(ring.data() + (p1 - base), p1, bytes1);
    if (p2) std::memcpy(ring.data(), p2, bytes2);
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position) {
    logCall(device.backend(), "SetCurrentPosition", serial, {position});
    if (primary) return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> guard(device.lock);
    device.backend().catchUp(device);
    if (position >= size()) return DSERR_INVALIDPARAM;
    // The position is rounded down to a whole frame, so 1003 becomes 1000. A playing buffer
    // carries on from the new point.
    restartAt(position - position % frameBytes);
    return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    logCall(device.backend(), "Play", serial, {reserved, priority, flags});
    std::lock_guard<std::mutex> guard(device.lock);
    device.backend().catchUp(device);
    if (primary) return DS_OK;  // the device mixes all the time
    if (lost) return DSERR_BUFFERLOST;
    // A buffer that is already playing keeps its position, and a repeated Play only changes the
    // looping flag. A stopped buffer resumes from where Stop left it.
    if (!playing) restartAt(takePoint());
    playing = true;
    looping = (flags & DSBPLAY_LOOPING) != 0;
    device.backend().played(looping);
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    logCall(device.backend(), "Stop", serial, {});
    std::lock_guard<std::mutex> guard(device.lock);
    device.backend().catchUp(device);
    if (primary || !playing) return DS_OK;
    // Rests where the listener stopped hearing it.
    const DWORD at = static_cast<DWORD>((origin + audibleBytes()) % size());
    playing = false;
    restartAt(at);
    return DS_OK;
}

HRESULT SoundBuffer::Restore() {
    logCall(device.backend(), "Restore", serial, {});
    std::lock_guard<std::mutex> guard(device.lock);
    if (!lost) return DS_OK;
    // Restore only clears `lost`: the buffer stays stopped and keeps its bytes.
    if (device.backend().refuseRestore()) return DSERR_BUFFERLOST;
    lost = false;
    return DS_OK;
}

}  // namespace platform::sound
