// demo-capture: the demo rendered offline, frame-exact, with its sound, to a video or to PNG
// frames and a WAV. It runs the demo's own entry point with the platform in capture mode.
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "assets/asset_file.h"
#include "platform/capture/capture_mode.h"
#include "shell/entry.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_sinks.h"

namespace {

constexpr double tailSeconds = 3.0;  // after the music, so its end is not cut

// The music's length in seconds, read as the demo reads it; negative when it cannot be read.
double musicSeconds() {
    MemoryFile* file = openAssetFile("tolvane.ogg");
    if (!file) return -1;
    OggVorbis_File decoder;
    const ov_callbacks callbacks{readAssetFile, seekAssetFile, closeAssetFile, tellAssetFile};
    if (ov_open_callbacks(file, &decoder, nullptr, 0, callbacks) < 0) {
        closeAssetFile(file);
        return -1;
    }
    const double seconds = ov_time_total(&decoder, -1);
    ov_clear(&decoder);
    return seconds;
}

// Passes frames and sound on, and reports progress on standard error twice a second.
class ProgressOutput final : public platform::capture::FrameSink, public platform::capture::SoundSink {
public:
    ProgressOutput(CaptureOutput& output, std::uint64_t frames, unsigned fps)
        : output_(output), total_(frames), fps_(fps), start_(Clock::now()), lastReport_(start_) {}

    bool frame(const std::uint32_t* pixels, int width, int height, int pitchBytes) override {
        if (!output_.frame(pixels, width, height, pitchBytes)) return false;
        ++done_;
        const auto now = Clock::now();
        if (now - lastReport_ > std::chrono::milliseconds(500) || done_ == total_) {
            lastReport_ = now;
            report(now);
        }
        return true;
    }
    bool sound(const std::uint8_t* pcm, std::size_t bytes) override { return output_.sound(pcm, bytes); }

private:
    using Clock = std::chrono::steady_clock;

    void report(Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double captured = static_cast<double>(done_) / fps_;
        const double speed = elapsed > 0 ? captured / elapsed : 0;
        const double left = speed > 0 ? static_cast<double>(total_ - done_) / fps_ / speed : 0;
        std::fprintf(stderr, "\rframe %llu/%llu (%.1f%%), %.2fx real time, %d:%02d left   ",
                     static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_),
                     100.0 * done_ / total_, speed, static_cast<int>(left) / 60, static_cast<int>(left) % 60);
        if (done_ == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    CaptureOutput& output_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    unsigned fps_;
    Clock::time_point start_, lastReport_;
};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "demo-capture: %s\n%s", error.c_str(), captureUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(captureUsage, stdout);
        return 0;
    }

    double seconds = options.seconds;
    if (seconds == 0) {
        const double music = musicSeconds();
        if (music < 0) {
            std::fprintf(stderr, "demo-capture: cannot read the music \"tolvane.ogg\" from data.dat or data/; "
                                 "run from the build tree, or give --seconds\n");
            return 1;
        }
        seconds = music + tailSeconds;
    }
    const auto frames = static_cast<std::uint64_t>(std::llround(seconds * options.fps));
    if (frames == 0) {
        std::fprintf(stderr, "demo-capture: --seconds %g is less than one frame\n", seconds);
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);  // a dying ffmpeg is reported, not fatal
    std::unique_ptr<CaptureOutput> output = endsWith(options.out, ".mp4")
                                                ? makeVideoOutput(options.out, options.fps, options.scale, error)
                                                : makeFolderOutput(options.out, options.scale, error);
    if (!output) {
        std::fprintf(stderr, "demo-capture: %s\n", error.c_str());
        return 1;
    }

    // The demo's per-frame status line would only fight with the progress line.
    std::fflush(stdout);
    if (!std::freopen("/dev/null", "w", stdout)) std::fprintf(stderr, "demo-capture: console output stays on\n");

    std::fprintf(stderr, "capturing %llu frames at %u fps (%.2f s) to %s\n", static_cast<unsigned long long>(frames),
                 options.fps, static_cast<double>(frames) / options.fps, options.out.c_str());
    ProgressOutput progress(*output, frames, options.fps);
    int demoResult;
    bool failed;
    std::uint64_t framesDone;
    {
        platform::capture::CaptureSession session(progress, progress, options.fps, frames);
        demoResult = runDemo();
        framesDone = session.framesDone();
        failed = session.failed() || framesDone < frames;
    }
    if (demoResult != 0 || failed) {
        if (demoResult == 0 && !output->error().empty())
            std::fprintf(stderr, "\ndemo-capture: %s\n", output->error().c_str());
        else if (demoResult != 0)
            std::fprintf(stderr, "\ndemo-capture: the demo ended with an error (above)\n");
        else  // a broken rule of the capture clock (said above) or a run that ended early
            std::fprintf(stderr, "\ndemo-capture: the capture failed after %llu of %llu frames\n",
                         static_cast<unsigned long long>(framesDone), static_cast<unsigned long long>(frames));
        output->abandon();
        return 1;
    }
    if (!output->finish()) {
        std::fprintf(stderr, "demo-capture: %s\n", output->error().c_str());
        output->abandon();
        return 1;
    }
    std::fprintf(stderr, "wrote %s\n", options.out.c_str());
    return 0;
}
