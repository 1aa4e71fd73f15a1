// The music player: a one-second DirectSound ring of 44.1 kHz, 16-bit stereo PCM, topped up every
// 100 ms by the music thread from the Ogg Vorbis decoder, and the music clock read from the
// ring's play cursor.
//
// Calling order: constructor, open, start, time any number of times, destructor; all on the main
// thread, but for openAhead. Failures throw a constant message text (const char*). The decoded stream is taken as
// 44100 Hz two-channel PCM whatever it says it is: nothing is converted.
//
// Sharing with the music thread: positionLock guards writeOffset and bytesWritten (the clock reads
// them with the play cursor as one reading); the three flags are atomics, each written by one
// side; decoder and source belong to the thread while it runs.
#pragma once

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS  // vorbisfile's unused static callback sets
#endif
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "assets/asset_file.h"
#include "platform/dsound.h"
#include "platform/win32.h"

class MusicPlayer {
public:
    static constexpr DWORD ringBytes = 176400;  // 44100 frames of 4 bytes: one second
    static constexpr DWORD ringFrames = 44100;
    static constexpr int decodeReserve = 4096;  // fill never asks the decoder for this little
    static constexpr DWORD refillMilliseconds = 100;
    static constexpr DWORD lostBufferRetryMilliseconds = 10;

    explicit MusicPlayer(HWND window);
    // Stops and waits for the music thread, releases the sound objects, clears the decoder.
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Opens the asset as an Ogg Vorbis stream; a start offset other than 0 seeks there and is
    // added to the clock. Before start only.
    void open(std::string name, float startOffset);
    // open in two halves: openAhead reads the asset and opens the decoder, and may run on another
    // thread (one, the main thread not touching the player meanwhile); finishOpen, on the main
    // thread, then says what reading the asset said and throws what open would have, in the same
    // order. open is the two in a row.
    void openAhead(std::string name);
    void finishOpen(float startOffset);
    // Creates the music thread; it fills the ring and starts playback at once.
    void start();
    // Seconds of music played, plus the start offset; exactly 0 until playback has begun.
    float time();
    // Fills buffer with PCM: decoded music, or silence once the stream has ended or when none is
    // open. Lengths of decodeReserve or less produce nothing; a longer one may end with up to
    // decodeReserve bytes unfilled. Returns the bytes produced.
    int fill(char* buffer, int length);

    static DWORD WINAPI streamThread(LPVOID player);

    HANDLE thread = nullptr;
    MemoryFile* source = nullptr;
    OggVorbis_File decoder{};
    bool streamOpen = false;  // never cleared once set
    float startSeconds = 0;
    AssetFileAhead sourceAhead;         // what reading the asset had to say
    const char* openFailure = nullptr;  // what finishOpen throws
    bool silent = false;  // fill gives silence in place of the music, which is still decoded
    IDirectSound* sound = nullptr;
    IDirectSoundBuffer* primaryBuffer = nullptr;
    IDirectSoundBuffer* streamBuffer = nullptr;  // the ring
    CRITICAL_SECTION positionLock;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> playing{false};    // from the start of playback until the thread ends
    std::atomic<bool> threadDone{true};  // before the thread has begun and after it has ended
    DWORD writeOffset = 0;               // always bytesWritten mod ringBytes
    std::uint64_t bytesWritten = 0;      // PCM bytes placed in the ring

private:
    struct RingLock {
        LPVOID part1 = nullptr;
        DWORD bytes1 = 0;
        LPVOID part2 = nullptr;
        DWORD bytes2 = 0;
    };
    long decode(char* buffer, int length);
    bool lockRing(DWORD offset, DWORD bytes, DWORD flags, bool restartPlayback, RingLock& lock);
    void refill(char* scratch, DWORD& cursorAtLastRefill);
    void releaseSound();
};
