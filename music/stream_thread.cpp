// The music thread: the initial fill and start of playback, then a refill of the played part of
// the ring every 100 ms until the destructor asks it to stop.
#include <algorithm>
#include <cstring>
#include <vector>

#include "music/music_player.h"

// Locks the ring; a lost buffer is restored (and restarted once playing) until the lock holds,
// pausing between attempts so that a device that never comes back costs no CPU and cannot keep
// the destructor waiting. False when a stop was requested first.
bool MusicPlayer::lockRing(DWORD offset, DWORD bytes, DWORD flags, bool restartPlayback, RingLock& lock) {
    HRESULT result = streamBuffer->Lock(offset, bytes, &lock.part1, &lock.bytes1, &lock.part2, &lock.bytes2, flags);
    while (FAILED(result)) {
        if (stopRequested) return false;
        streamBuffer->Restore();
        if (restartPlayback) streamBuffer->Play(0, 0, DSBPLAY_LOOPING);
        result = streamBuffer->Lock(offset, bytes, &lock.part1, &lock.bytes1, &lock.part2, &lock.bytes2, flags);
        if (FAILED(result)) Sleep(lostBufferRetryMilliseconds);
    }
    return true;
}

// One wake-up: decode into the scratch buffer as much as has been played since the last one,
// and copy it into the ring behind the play cursor.
void MusicPlayer::refill(char* scratch, DWORD& cursorAtLastRefill) {
    DWORD cursor = 0;
    streamBuffer->GetCurrentPosition(&cursor, nullptr);
    const DWORD offset = writeOffset;  // only this thread writes it
    DWORD free = offset < cursor ? cursor - offset : cursor + ringBytes - offset;
    // Equal offsets mean a wholly played ring, unless the cursor has not moved since the last
    // refill wrote right up to it: then the ring is full, and rewriting it would skip a second
    // of music and put the clock a second ahead.
    if (cursor == offset && cursor == cursorAtLastRefill) free = 0;
    cursorAtLastRefill = cursor;
    if (free == 0) return;

    RingLock lock;
    if (!lockRing(offset, free, 0, true, lock)) return;
    const DWORD produced = static_cast<DWORD>(fill(scratch, static_cast<int>(lock.bytes1 + lock.bytes2)));
    const DWORD first = std::min(produced, lock.bytes1);
    std::memcpy(lock.part1, scratch, first);
    if (produced > first) std::memcpy(lock.part2, scratch + first, produced - first);
    streamBuffer->Unlock(lock.part1, lock.bytes1, lock.part2, lock.bytes2);

    EnterCriticalSection(&positionLock);
    bytesWritten += produced;
    writeOffset = static_cast<DWORD>(bytesWritten % ringBytes);
    LeaveCriticalSection(&positionLock);
}

DWORD WINAPI MusicPlayer::streamThread(LPVOID parameter) {
    MusicPlayer& player = *static_cast<MusicPlayer*>(parameter);
    player.threadDone = false;
    if (player.stopRequested) {
        player.threadDone = true;
        return 0;
    }
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    // A refill that wraps past the end of the ring decodes in one pass; allocated once, here.
    std::vector<char> scratch(ringBytes);

    RingLock lock;
    if (player.lockRing(0, ringBytes, DSBLOCK_ENTIREBUFFER, false, lock)) {
        std::uint64_t produced = player.fill(static_cast<char*>(lock.part1), static_cast<int>(lock.bytes1));
        if (lock.part2) produced += player.fill(static_cast<char*>(lock.part2), static_cast<int>(lock.bytes2));
        EnterCriticalSection(&player.positionLock);
        player.bytesWritten = produced;
        player.writeOffset = static_cast<DWORD>(produced % ringBytes);
        LeaveCriticalSection(&player.positionLock);
        player.streamBuffer->Unlock(lock.part1, lock.bytes1, lock.part2, lock.bytes2);

        player.streamBuffer->SetCurrentPosition(0);
        player.streamBuffer->Play(0, 0, DSBPLAY_LOOPING);
        player.playing = true;
        Sleep(refillMilliseconds);

        DWORD cursorAtLastRefill = 0;
        while (!player.stopRequested) {
            player.refill(scratch.data(), cursorAtLastRefill);
            Sleep(refillMilliseconds);
        }
    }
    player.playing = false;
    player.threadDone = true;
    return 0;
}
