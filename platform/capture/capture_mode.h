// Capture mode: the same demo through the same entry point, with no display and no audio device.
// Present hands each back buffer to a frame sink; after each frame the sound device's play cursor
// moves exactly the frame's share of 44100 samples (round(k · 44100 / fps) marks where frame k's
// sound begins, so there is no drift over any length), in steps of at most 100 ms, and the sound that passes the cursor
// goes to the sound sink. After the last frame the window is asked to close, so the demo ends as if the viewer had
// closed it. The black frame shown while loading is not captured: the capture begins with the first frame presented
// once the music thread has started the ring playing (a looping Play on the stepped sound device). The music thread
// runs on the virtual clock (platform/capture/virtual_clock.h), whose faults fail the capture.
//
// Use: CaptureSession session(frames, sound, fps, frameCount); then runDemo(); then
// session.failed() tells whether a sink refused its data or the clock's rules were broken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::capture {

struct FrameSink {
    virtual ~FrameSink() = default;
    // One picture, X8R8G8B8 rows of pitchBytes; false stops the capture as failed.
    virtual bool frame(const std::uint32_t* pixels, int width, int height, int pitchBytes) = 0;
};

struct SoundSink {
    virtual ~SoundSink() = default;
    // 44100 Hz 16-bit stereo little-endian PCM, in order; false stops the capture as failed.
    virtual bool sound(const std::uint8_t* pcm, std::size_t bytes) = 0;
};

class CaptureSession {
public:
    // Switches the window backend, the sound backend and the clock to capture mode.
    CaptureSession(FrameSink& frames, SoundSink& sound, unsigned fps, std::uint64_t frameCount);
    // Back to the real platform.
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    std::uint64_t framesDone() const;
    bool failed() const;
};

// The first sample of frame k's sound: round(k · 44100 / fps).
std::uint64_t frameStartSample(std::uint64_t frame, unsigned fps);

// The longest single move of the play cursor: the music thread's refill period (100 ms). The
// thread learns how much was played from where the cursor stands in the one-second ring, so a
// move of half the ring or more between two refills is ambiguous (a whole ring looks like none).
constexpr std::uint32_t maxStepSamples = 4410;

// Moves the sound device's play cursor and the clock on by frame k's share of the samples, in
// steps of at most maxStepSamples, letting the music thread do what each step woke it for
// (waitUntilIdle) before the next: any frame rate from 1 up plays as in real time. The capture
// does this after each frame; a test drawing the demo in-process does the same.
void advanceOneFrame(std::uint64_t frame, unsigned fps);

}  // namespace platform::capture
