/*
 * Runs the demo with no display and no audio device. A window backend ignores window calls, passes
 * each presented frame to the frame sink, then moves the stepped sound device and the virtual
 * clock on by that frame's samples; what the stepped device plays reaches the sound sink through
 * deliverSound. CaptureSession installs the backend, picks the stepped sound backend, attaches the
 * sink and installs the clock, and its destructor undoes these four steps in reverse order. Every
 * stop, good or failed, goes through finish: it marks the capture done, releases the clock and
 * leaves a WM_CLOSE for the next pumpEvents to post.
 */
#include "platform/capture/capture_mode.h"

#include <atomic>
#include <cstdio>

#include "platform/capture/virtual_clock.h"
#include "platform/sound/sound_control.h"
#include "platform/window_backend.h"

namespace platform::capture {

namespace {

class CaptureWindowBackend final : public WindowBackend {
public:
    CaptureWindowBackend(FrameSink& frames, SoundSink& sound, unsigned fps, std::uint64_t frameCount)
        : frames_(frames),
          sound_(sound),
          fps_(fps),
          frameCount_(frameCount),
          playsBefore_(sound::stepped::loopingPlays()) {}

    const char* name() const override { return "capture"; }

    // The native window is the address of windowToken_; pumpEvents turns it back into an HWND to
    // post the close.
    void* openWindow(const char*, bool, int, int) override { return &windowToken_; }
    void closeWindow(void*) override {}

    void pumpEvents() override {
        if (closePending_) {
            closePending_ = false;
            // The close is posted from the event pump, not from present, and is posted once, since
            // the flag is cleared first.
            if (HWND window = windowFromNative(&windowToken_)) postWindowMessage(window, WM_CLOSE, 0, 0);
        }
    }

    HRESULT present(void*, const std::uint32_t* pixels, int width, int height, int pitchBytes, bool) override {
        if (done_) return S_OK;  // the frame presented while the close request travels
        // A fault has already released the clock, so frames would no longer keep to it; the
        // capture fails at once.
        if (clockFault()) return finish(true);
        if (!started_) {
            // The capture begins with the first frame presented once the music's ring plays. The
            // music thread, when there is one, has filled the ring and started it when it first
            // goes idle; the black frame shown while loading comes before there is one.
            waitUntilIdle();
            if (clockFault()) return finish(true);
            if (sound::stepped::loopingPlays() == playsBefore_) {
                // No thread yet means the loading frame: it is dropped uncaptured, and the next
                // present checks again.
                if (!anyThreadCreated()) return S_OK;
                std::fprintf(stderr, "capture: the music thread went idle without starting playback\n");
                return finish(true);
            }
            started_ = true;
        }
        if (!frames_.frame(pixels, width, height, pitchBytes)) return finish(true);
        // k is the index of the frame just handed to the sink; advancing after the sink call puts
        // frame k's sound right behind its picture.
        const std::uint64_t k = framesDone_.load();
        advanceOneFrame(k, fps_);
        framesDone_.store(k + 1);
        // deliverSound sets this during the advance, so a refused sound write is seen after the
        // frame that produced it.
        if (soundFailed_) return finish(true);
        // The frame count is reached on the last frame: with 300 frames, finish(false) happens
        // after k = 299.
        if (k + 1 >= frameCount_) return finish(false);
        return S_OK;
    }

    bool minimized(void*) override { return false; }
    void showCursor(bool) override {}
    bool messageBox(const char*, const char*) override { return false; }  // standard error only

    static void deliverSound(void* context, const std::uint8_t* pcm, std::size_t bytes) {
        auto* self = static_cast<CaptureWindowBackend*>(context);
        // After one refusal, later sound is dropped and not offered to the sink.
        if (!self->soundFailed_ && !self->sound_.sound(pcm, bytes)) self->soundFailed_ = true;
    }

    std::uint64_t framesDone() const { return framesDone_.load(); }
    bool failed() const { return failed_ || clockFault(); }

private:
    // Returns S_OK even on failure, so the demo carries on normally until the posted close ends
    // it; failed_ records the outcome.
    HRESULT finish(bool failed) {
        done_ = true;
        failed_ = failed;
        closePending_ = true;
        releaseClock();
        return S_OK;
    }

    FrameSink& frames_;
    SoundSink& sound_;
    unsigned fps_;
    std::uint64_t frameCount_;
    std::uint64_t playsBefore_;
    bool started_ = false;
    std::atomic<std::uint64_t> framesDone_{0};
    bool done_ = false;
    bool failed_ = false;
    bool soundFailed_ = false;
    bool closePending_ = false;
    int windowToken_ = 0;
};

CaptureWindowBackend* active = nullptr;

}  // namespace

void advanceOneFrame(std::uint64_t frame, unsigned fps) {
    // At 24 fps, frame 0 starts at (0 + 24) / 48 = 0, frame 1 at (88200 + 24) / 48 = 1838 and
    // frame 2 at 3675, so frame 0 moves 1838 samples and frame 1 moves 1837.
    std::uint64_t left = frameStartSample(frame + 1, fps) - frameStartSample(frame, fps);
    while (left > 0) {
        // The music thread finishes what the last step woke it for before time moves on.
        waitUntilIdle();
        // At 1 fps a frame's 44100 samples go in ten steps of 4410.
        const auto step = static_cast<std::uint32_t>(left < maxStepSamples ? left : maxStepSamples);
        sound::stepped::advance(step);
        advanceClock(step);
        left -= step;
    }
}

std::uint64_t frameStartSample(std::uint64_t frame, unsigned fps) {
    // round(frame · 44100 / fps) in integers: exact for any length.
    return (frame * sampleRate * 2 + fps) / (2 * static_cast<std::uint64_t>(fps));
}

CaptureSession::CaptureSession(FrameSink& frames, SoundSink& sound, unsigned fps, std::uint64_t frameCount) {
    active = new CaptureWindowBackend(frames, sound, fps, frameCount);
    setWindowBackend(active);
    sound::chooseBackend(sound::BackendChoice::stepped);
    sound::stepped::setSink(&CaptureWindowBackend::deliverSound, active);
    installClock();
}

CaptureSession::~CaptureSession() {
    uninstallClock();
    sound::stepped::setSink(nullptr, nullptr);
    sound::chooseBackend(sound::BackendChoice::automatic);
    setWindowBackend(nullptr);
    // The session owns the backend; it is deleted only after the window backend is switched away
    // from it.
    delete active;
    active = nullptr;
}

std::uint64_t CaptureSession::framesDone() const { return active ? active->framesDone() : 0; }
bool CaptureSession::failed() const { return active && active->failed(); }

}  // namespace platform::capture
