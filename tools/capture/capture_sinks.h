// Where captured frames and sound go: a folder of PNG frames plus a WAV, or a video file made by
// ffmpeg. Both write under a temporary name and only take the final name in finish().
#pragma once

#include <memory>
#include <string>

#include "platform/capture/capture_mode.h"

class CaptureOutput : public platform::capture::FrameSink, public platform::capture::SoundSink {
public:
    // Makes everything complete under the final name; false with a reason in error().
    virtual bool finish() = 0;
    // Removes whatever was written under the temporary name.
    virtual void abandon() = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// A folder of frame_NNNNNN.png (frames upscaled by `scale`) and audio.wav.
std::unique_ptr<CaptureOutput> makeFolderOutput(const std::string& path, unsigned scale, std::string& error);
// An .mp4 through ffmpeg: H.264 (high quality, yuv420p) and AAC at 256 kbit/s.
std::unique_ptr<CaptureOutput> makeVideoOutput(const std::string& path, unsigned fps, unsigned scale,
                                               std::string& error);
