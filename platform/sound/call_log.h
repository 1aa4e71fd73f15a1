// A log of the DirectSound calls made on stepped sound objects, in the order they were made, with
// their arguments: what a test checks a caller's sequence against, as the software device's trace
// does for Direct3D. Off until a test turns it on; all functions may be called from any thread.
//
// Objects: 0 is the sound object (and DirectSoundCreate); its buffers are 1, 2, ... in the order
// they were created. Arguments, by call:
//   DirectSoundCreate      device id given (0/1), outer given (0/1)
//   SetCooperativeLevel    window handle (low 32 bits), level
//   CreateSoundBuffer      dwSize, dwFlags, dwBufferBytes, dwReserved, guid3DAlgorithm non-zero (0/1),
//                          then, when lpwfxFormat is given, its seven fields (see formatArgs)
//   SetFormat              the seven format fields, or none for a null format
//   Lock                   offset, bytes, flags
//   Unlock                 offset of pointer 1 in the buffer, bytes 1, offset of pointer 2, bytes 2;
//                          noPointer for a null pointer, foreignPointer for one Lock did not hand out
//   GetCurrentPosition     play cursor asked for (0/1), write cursor asked for (0/1)
//   SetCurrentPosition     position
//   Play                   reserved, priority, flags
//   Stop, Restore          none
// recordCall adds calls made elsewhere (SetPriorityClass from the thread services) in their place.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dsound.h"

namespace platform::sound {

struct Backend;

namespace stepped {

struct CallRecord {
    std::string call;
    std::uint32_t object = 0;
    std::vector<std::uint32_t> args;

    std::string text() const;  // "Lock #2 (0, 176400, 2)"
};

constexpr std::uint32_t noPointer = 0xFFFFFFFFu;
constexpr std::uint32_t foreignPointer = 0xFFFFFFFEu;

// On: the log starts empty and records from now. Off: recording stops, the log is kept.
void setRecording(bool on);
std::vector<CallRecord> recordedCalls();
void recordCall(const std::string& call, std::uint32_t object, std::vector<std::uint32_t> args);

// wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign, wBitsPerSample, cbSize.
std::vector<std::uint32_t> formatArgs(const WAVEFORMATEX& format);

}  // namespace stepped

// The hook in the sound objects: records when the object is a stepped one and the log is on.
void logCall(Backend& backend, const char* call, std::uint32_t object, std::vector<std::uint32_t> args);
void logCall(Backend& backend, const char* call, std::uint32_t object, std::initializer_list<std::uint32_t> args);

}  // namespace platform::sound
