// The player's life: sound device and ring set-up, the thread's start, the clock, the teardown.
#include "music/music_player.h"

namespace {

WAVEFORMATEX streamFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return format;
}

DSBUFFERDESC bufferDesc(DWORD flags, DWORD bytes, WAVEFORMATEX* format) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);  // 36 in a 32-bit program, 40 in a 64-bit one
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = format;
    return desc;
}

}  // namespace

MusicPlayer::MusicPlayer(HWND window) {
    // A throwing constructor runs no destructor: what was created is released here.
    try {
        if (DirectSoundCreate(nullptr, &sound, nullptr) != DS_OK) throw "DirectSoundCreate() failed";
        if (FAILED(sound->SetCooperativeLevel(window, DSSCL_EXCLUSIVE))) throw "failed to set cooperativelevel";
        DSBUFFERDESC primary = bufferDesc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS, 0, nullptr);
        if (FAILED(sound->CreateSoundBuffer(&primary, &primaryBuffer, nullptr))) throw "failed to create primarybuffer";
        WAVEFORMATEX format = streamFormat();
        if (FAILED(primaryBuffer->SetFormat(&format))) throw "failed to set primarybuffer format";
        DSBUFFERDESC ring = bufferDesc(DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2, ringBytes, &format);
        if (FAILED(sound->CreateSoundBuffer(&ring, &streamBuffer, nullptr))) throw "failed to create secondarybuffer";
    } catch (...) {
        releaseSound();
        throw;
    }
    InitializeCriticalSection(&positionLock);
}

MusicPlayer::~MusicPlayer() {
    stopRequested = true;
    // The handle, not threadDone: a thread created but not yet running would otherwise find the
    // player gone.
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    releaseSound();
    if (streamOpen) ov_clear(&decoder);  // closes source too
    DeleteCriticalSection(&positionLock);
}

void MusicPlayer::releaseSound() {
    if (primaryBuffer) {
        primaryBuffer->Release();
        primaryBuffer = nullptr;
    }
    if (streamBuffer) {
        streamBuffer->Release();  // ends playback
        streamBuffer = nullptr;
    }
    if (sound) {
        sound->Release();
        sound = nullptr;
    }
}

void MusicPlayer::start() { thread = CreateThread(nullptr, 0, &MusicPlayer::streamThread, this, 0, nullptr); }

float MusicPlayer::time() {
    if (!playing) return 0;
    DWORD cursor = 0;
    EnterCriticalSection(&positionLock);
    streamBuffer->GetCurrentPosition(&cursor, nullptr);
    const std::uint64_t offset = writeOffset;
    const std::uint64_t total = bytesWritten;
    LeaveCriticalSection(&positionLock);

    // Bytes from the write offset forward to the cursor: played, not yet rewritten. The ring
    // holds ringBytes - free bytes unplayed, so total + free - ringBytes have been played.
    const std::uint64_t free = offset <= cursor ? cursor - offset : cursor + ringBytes - offset;
    const std::uint64_t frames = (total + free) / 4 - ringFrames;
    return static_cast<float>(frames) * (1.0f / 44100.0f) + startSeconds;
}
