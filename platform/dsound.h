// The subset of DirectSound the demo calls, with DirectSound's names, signatures, values and
// meanings.
//
// DirectSoundCreate gives a sound object on one of three backends (platform/sound/):
//   sdl      the default audio device through SDL2, 44100 Hz, 16-bit stereo;
//   silent   when no audio device opens: nothing is heard, cursors follow the monotonic clock;
//   stepped  chosen explicitly by a test or the capture tool: cursors move only when told
//            (platform/sound/sound_control.h).
// Secondary buffers must be 44100 Hz, 16-bit, 2-channel PCM (the device's own format: nothing is
// converted). Several playing buffers are mixed with saturation.
//
// GetCurrentPosition's play cursor is the audible position, never moving backwards while a buffer
// plays; the write cursor is where the device will take its next bytes. Memory handed out by
// Lock becomes what the device plays at Unlock (not before), so a writer never races the device.
//
// Compiled for Windows this is the system's <dsound.h>.
#pragma once

#include "platform/d3d9.h"  // IUnknown
#include "platform/win32.h"

#ifdef _WIN32
#include <mmsystem.h>  // WAVEFORMATEX, before DirectSound's own header needs it
#include <dsound.h>
#else

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using LPCGUID = const GUID*;
using LPUNKNOWN = IUnknown*;

// ---- Values ------------------------------------------------------------------------------------

constexpr WORD WAVE_FORMAT_PCM = 1;

// Result codes: the facility 0x878 codes, and the generic COM ones DirectSound reuses.
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// Lock and Play flags.
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;
constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

// ---- Records -----------------------------------------------------------------------------------

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

// dwSize must be sizeof(DSBUFFERDESC) (40 here, 36 in a 32-bit program), or the size of the older
// record that ends before guid3DAlgorithm; anything else is DSERR_INVALIDPARAM, as on Windows.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

// ---- Interfaces --------------------------------------------------------------------------------

struct IDirectSoundBuffer : IUnknown {
    // Either pointer may be null. Primary buffer: both 0.
    virtual HRESULT GetCurrentPosition(DWORD* currentPlayCursor, DWORD* currentWriteCursor) = 0;
    // Primary buffer only (needs DSSCL_PRIORITY or above): the format must be the device's own.
    virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
    // Secondary buffers only. A lock that runs past the end continues at the start as the second
    // part (then audioPtr2 and audioBytes2 must not be null); otherwise the second part is null, 0.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audioPtr1, DWORD* audioBytes1, LPVOID* audioPtr2,
                         DWORD* audioBytes2, DWORD flags) = 0;
    // The pointers Lock returned, with the byte counts actually written (at most those locked).
    virtual HRESULT Unlock(LPVOID audioPtr1, DWORD audioBytes1, LPVOID audioPtr2, DWORD audioBytes2) = 0;
    virtual HRESULT SetCurrentPosition(DWORD newPosition) = 0;
    // Without DSBPLAY_LOOPING a buffer plays to its end once and stops at position 0.
    virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    // A lost buffer fails Lock and Play with DSERR_BUFFERLOST, and is stopped, until Restore
    // succeeds; its bytes are kept.
    virtual HRESULT Restore() = 0;
};

struct IDirectSound : IUnknown {
    // Release of the last buffer reference ends its playback.
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, IDirectSoundBuffer** buffer, LPUNKNOWN outer) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};

using LPDIRECTSOUND = IDirectSound*;
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// device: null for the default device (the only one). outer must be null.
HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, LPUNKNOWN outer);

#endif  // _WIN32
