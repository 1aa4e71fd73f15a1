// demo-capture: the demo rendered offline, frame-exact, with its sound, to a video or to PNG
// frames and a WAV. It runs the demo's own entry point with the platform in capture mode.
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "assets/asset_file.h"
#include "platform/capture/capture_mode.h"
#include "platform/draw_size.h"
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

// Whether standard error ends in a progress line that has no newline yet.
std::atomic<bool> progressLineOpen{false};

void endProgressLine() {
    if (progressLineOpen.exchange(false)) std::fputc('\n', stderr);
}

// The demo's console output while capturing. Its status lines (each ended by '\r') would fight
// with the progress line and are dropped; every whole line (ended by '\n'), such as the music's
// "error in bitstream", is a diagnostic and goes to standard error. Installed as stdout for the
// life of the object; the demo writes to stdout from the main thread and the music thread, and
// stdio's own lock orders the two.
class ConsoleFilter {
public:
    ConsoleFilter() {
        const cookie_io_functions_t functions{nullptr, write, nullptr, nullptr};
        filter_ = fopencookie(this, "w", functions);
        if (!filter_) return;
        std::setvbuf(filter_, nullptr, _IOLBF, BUFSIZ);  // a diagnostic shows when it is written
        std::fflush(stdout);
        original_ = stdout;
        stdout = filter_;
    }
    ~ConsoleFilter() {
        if (!filter_) return;
        stdout = original_;
        std::fclose(filter_);
        if (!line_.empty()) {
            endProgressLine();
            std::fprintf(stderr, "%s\n", line_.c_str());
        }
    }
    ConsoleFilter(const ConsoleFilter&) = delete;
    ConsoleFilter& operator=(const ConsoleFilter&) = delete;
    bool installed() const { return filter_ != nullptr; }

private:
    static ssize_t write(void* cookie, const char* data, size_t size) {
        auto& self = *static_cast<ConsoleFilter*>(cookie);
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\r') {
                self.line_.clear();
            } else if (data[i] == '\n') {
                endProgressLine();
                std::fprintf(stderr, "%s\n", self.line_.c_str());
                self.line_.clear();
            } else {
                self.line_ += data[i];
            }
        }
        return static_cast<ssize_t>(size);
    }

    std::FILE* filter_ = nullptr;
    std::FILE* original_ = nullptr;
    std::string line_;
};

// Passes frames and sound on, and reports progress on standard error twice a second. The plan
// is announced with the first frame: only then has the demo's set-up succeeded.
class ProgressOutput final : public platform::capture::FrameSink, public platform::capture::SoundSink {
public:
    ProgressOutput(CaptureOutput& output, std::uint64_t frames, unsigned fps, std::string plan)
        : output_(output),
          total_(frames),
          fps_(fps),
          plan_(std::move(plan)),
          start_(Clock::now()),
          lastReport_(start_) {}

    bool frame(const std::uint32_t* pixels, int width, int height, int pitchBytes) override {
        if (done_ == 0) {
            std::fprintf(stderr, "%s\n", plan_.c_str());
            start_ = lastReport_ = Clock::now();
        }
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
        progressLineOpen = true;
        if (done_ == total_) endProgressLine();
        std::fflush(stderr);
    }

    CaptureOutput& output_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    unsigned fps_;
    std::string plan_;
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
            std::fprintf(stderr,
                         "demo-capture: cannot read the music \"tolvane.ogg\" from data.dat or data/; "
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

    char plan[128];
    std::snprintf(plan, sizeof plan, "capturing %llu frames at %u fps (%.2f s) to ",
                  static_cast<unsigned long long>(frames), options.fps, static_cast<double>(frames) / options.fps);
    ProgressOutput progress(*output, frames, options.fps, plan + options.out);
    int demoResult;
    bool failed;
    std::uint64_t framesDone;
    {
        ConsoleFilter console;
        if (!console.installed()) std::fprintf(stderr, "demo-capture: the demo's status lines stay on\n");
        platform::setDrawSize({options.width, options.height, false});
        platform::capture::CaptureSession session(progress, progress, options.fps, frames);
        demoResult = runDemo();
        framesDone = session.framesDone();
        failed = session.failed() || framesDone < frames;
    }
    if (demoResult != 0 || failed) {
        endProgressLine();
        if (demoResult == 0 && !output->error().empty())
            std::fprintf(stderr, "demo-capture: %s\n", output->error().c_str());
        else if (demoResult != 0)
            std::fprintf(stderr, "demo-capture: the demo ended with an error (above)\n");
        else  // a broken rule of the capture clock (said above) or a run that ended early
            std::fprintf(stderr, "demo-capture: the capture failed after %llu of %llu frames\n",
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
