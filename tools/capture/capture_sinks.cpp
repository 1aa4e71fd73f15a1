/*
 * Implements the two capture outputs behind CaptureOutput: a folder of PNG frames with a WAV, and
 * an .mp4 made by ffmpeg child processes. Each factory builds its output and runs start(), which
 * checks the destination and opens the sound file before any frame is drawn. On failure the
 * factory copies the error, calls abandon() and returns null. The caller then sends frame() and
 * sound() calls, and ends with finish(), which renames the temporary result to the final path, or
 * abandon(), which removes the temporaries.
 */
#include "tools/capture/capture_sinks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/capture/frame_files.h"

// Passed to posix_spawnp so each ffmpeg inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Reads errno when called, so it must be called straight after the failing call.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The folder the output goes in must exist and take new files: found out before the first frame,
// not after the last.
bool parentWritable(const std::string& path, std::string& error) {
    std::string parent = fs::path(path).parent_path().string();
    // A bare name such as "demo.mp4" has an empty parent, which means the current folder.
    if (parent.empty()) parent = ".";
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) {
        error = "the folder '" + parent + "' for '" + path + "' does not exist";
        return false;
    }
    // Making new entries needs write permission on the folder, and X_OK also requires it to be
    // searchable.
    if (access(parent.c_str(), W_OK | X_OK) != 0) {
        error = systemError("cannot write in the folder '" + parent + "'");
        return false;
    }
    return true;
}

// PNG encoding is the slow part of a folder capture, so frames are written on a thread of their
// own while the demo draws the next ones.
class FolderOutput final : public CaptureOutput {
public:
    // The temporary folder is the final path plus ".partial", so it sits in the same folder as the
    // final name and finish() only renames it in place.
    FolderOutput(std::string path, unsigned scale)
        : final_(std::move(path)), temp_(final_ + ".partial"), scale_(scale) {}
    // Joins the writer thread so that it never outlives the queue, mutex and condition variable it
    // uses.
    ~FolderOutput() override { stopWriter(); }

    bool start() {
        std::error_code ec;
        // symlink_status makes even a dangling link at the final path count as existing; a folder
        // capture never replaces anything.
        if (fs::exists(fs::symlink_status(final_, ec))) {
            error_ = "'" + final_ + "' already exists; remove it or choose another --out";
            return false;
        }
        if (!parentWritable(final_, error_)) return false;
        // A leftover temporary folder is cleared first, because create_directory returns false for
        // a folder that already exists.
        fs::remove_all(temp_, ec);
        if (!fs::create_directory(temp_, ec) || ec) {
            error_ = "cannot create folder '" + temp_ + "': " + ec.message();
            return false;
        }
        if (!wav_.open(temp_ + "/audio.wav")) {
            error_ = systemError("cannot write '" + temp_ + "/audio.wav'");
            return false;
        }
        // The thread starts only after everything else has opened, so a failure earlier in start()
        // leaves nothing to join.
        writer_ = std::thread([this] { writeFrames(); });
        return true;
    }

    // Conversion and upscaling run on the drawing thread, and only PNG encoding is queued. The
    // wait blocks drawing while maxQueued frames are pending, which bounds memory: 640x480 at
    // scale 2 is 3,686,400 bytes a frame. Once the writer has failed, the wait ends and its
    // message becomes this output's error.
    bool frame(const std::uint32_t* pixels, int width, int height, int pitchBytes) override {
        Frame frame;
        frame.index = frames_++;
        frame.width = width * static_cast<int>(scale_);
        frame.height = height * static_cast<int>(scale_);
        toRgb(pixels, width, height, pitchBytes, scale_, frame.rgb);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < maxQueued || writeFailed_; });
        if (writeFailed_) {
            error_ = writeError_;
            return false;
        }
        queue_.push_back(std::move(frame));
        changed_.notify_all();
        return true;
    }

    bool sound(const std::uint8_t* pcm, std::size_t bytes) override {
        if (wav_.append(pcm, bytes)) return true;
        error_ = systemError("cannot write '" + temp_ + "/audio.wav'");
        return false;
    }

    // The writer returns only on an empty queue, so stopWriter lets it write every queued frame
    // first. After the join, writeFailed_ and writeError_ can be read without the lock.
    bool finish() override {
        stopWriter();
        if (writeFailed_) {
            error_ = writeError_;
            return false;
        }
        if (!wav_.close()) {
            error_ = systemError("cannot finish '" + temp_ + "/audio.wav'");
            return false;
        }
        std::error_code ec;
        fs::rename(temp_, final_, ec);
        if (ec) {
            // The capture is complete; only its name is wrong. It stays for the user to move.
            kept_ = true;
            error_ = "cannot rename '" + temp_ + "' to '" + final_ + "': " + ec.message() +
                     "; the finished capture is kept in '" + temp_ + "'";
        }
        return !ec;
    }

    // When finish() kept the complete capture under its temporary name, abandon leaves it alone.
    void abandon() override {
        stopWriter();
        if (kept_) return;
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }

private:
    struct Frame {
        std::uint64_t index = 0;
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
    };
    static constexpr size_t maxQueued = 4;

    // Each frame is moved out under the lock and encoded without it, so drawing carries on while a
    // PNG is written. Names use the frame's own index, at least six digits wide, for example
    // frame_000042.png.
    void writeFrames() {
        for (;;) {
            Frame frame;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
                // With the predicate above, an empty queue here means stopping_ is set and every
                // frame has been written.
                if (queue_.empty()) return;
                frame = std::move(queue_.front());
                queue_.pop_front();
                // Wakes frame() when it is waiting for room in the queue.
                changed_.notify_all();
            }
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(frame.index));
            if (!writePng(temp_ + name, frame.rgb.data(), frame.width, frame.height)) {
                std::lock_guard<std::mutex> lock(mutex_);
                writeFailed_ = true;
                writeError_ = systemError("cannot write frame '" + temp_ + name + "'");
                // Queued frames are dropped; the flag ends frame()'s wait, and frame() then
                // returns false with this message.
                queue_.clear();
                changed_.notify_all();
                return;
            }
        }
    }

    void stopWriter() {
        if (!writer_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        writer_.join();
    }

    std::string final_, temp_;
    unsigned scale_;
    bool kept_ = false;
    std::uint64_t frames_ = 0;
    WavWriter wav_;

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> queue_;
    bool stopping_ = false;
    bool writeFailed_ = false;
    std::string writeError_;
};

// Looks for an executable named program in each PATH entry, skipping empty ones. "/a::/b" checks
// /a then /b. With no PATH set it searches /usr/bin and /bin.
bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Runs a program with its standard output and error going to logPath; stdinPipe, when given,
// receives the write end of a pipe to its standard input.
pid_t spawnProgram(const std::vector<std::string>& argv, const std::string& logPath, int* stdinPipe) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child apart from the dup2 copy at descriptor 0.
    // Otherwise the child would hold a write end of its own input and could never see the end of
    // it.
    if (stdinPipe && pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinPipe)
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appends, so runs that share one log keep each other's messages; standard error is made a
    // copy of it.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent never reads, so it closes the read end. The write end is handed back only when
    // the spawn succeeded.
    if (stdinPipe) {
        close(fds[0]);
        if (failed)
            close(fds[1]);
        else
            *stdinPipe = fds[1];
    }
    return failed ? -1 : pid;
}

// Retries when a signal interrupts the wait. Success means a normal exit with status 0, so a child
// killed by a signal counts as a failure.
bool waitSucceeded(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The last `bytes` bytes of a file (all of it for npos).
std::string tailOf(const std::string& path, size_t bytes = 1500) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    // Keeps only the end, where ffmpeg's last messages are; a 4000-byte log with the default gives
    // its last 1500 bytes.
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

class VideoOutput final : public CaptureOutput {
public:
    // Every temporary is named from the final path, so all of them sit beside it.
    VideoOutput(std::string path, unsigned fps, unsigned scale)
        : final_(std::move(path)),
          video_(final_ + ".partial-video.mkv"),
          audio_(final_ + ".partial-audio.wav"),
          muxed_(final_ + ".partial.mp4"),
          log_(final_ + ".partial-ffmpeg.log"),
          fps_(fps),
          scale_(scale) {}

    // Closing the pipe ends ffmpeg's input so it can exit; the wait then reaps it.
    ~VideoOutput() override {
        if (encoder_ > 0) {
            if (pipe_ >= 0) close(pipe_);
            waitSucceeded(encoder_);
        }
    }

    bool start() {
        std::error_code ec;
        const fs::file_status existing = fs::status(final_, ec);
        // An existing regular file is allowed because the video replaces it; a folder or any other
        // kind of entry is refused.
        if (fs::exists(existing) && !fs::is_regular_file(existing)) {
            error_ = "'" + final_ + "' exists and is not a file; remove it or choose another --out";
            return false;
        }
        if (!parentWritable(final_, error_)) return false;
        if (!onPath("ffmpeg")) {
            error_ = "ffmpeg not found: install it (apt-get install ffmpeg), or capture to a folder of PNG frames";
            return false;
        }
        // Clears leftovers before hasEncoders, which searches the whole log file that its child
        // appends to.
        removeTemporaries();
        if (!hasEncoders()) return false;
        if (!wav_.open(audio_)) {
            error_ = systemError("cannot write '" + audio_ + "'");
            return false;
        }
        return true;
    }

    bool frame(const std::uint32_t* pixels, int width, int height, int pitchBytes) override {
        // ffmpeg starts on the first frame because only then is the size known. The raw stream has
        // a fixed frame size, so later frames must keep the same size.
        if (encoder_ < 0 && !startEncoder(width * static_cast<int>(scale_), height * static_cast<int>(scale_)))
            return false;
        toRgb(pixels, width, height, pitchBytes, scale_, rgb_);
        const std::uint8_t* at = rgb_.data();
        size_t left = rgb_.size();
        // write may take only part of the buffer, so the loop runs until all of it is written.
        // With SIGPIPE ignored in main, a dead ffmpeg shows up here as an error return.
        while (left > 0) {
            const ssize_t n = write(pipe_, at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = "ffmpeg stopped taking frames: " + tailOf(log_);
                return false;
            }
            at += n;
            left -= static_cast<size_t>(n);
        }
        return true;
    }

    bool sound(const std::uint8_t* pcm, std::size_t bytes) override {
        if (wav_.append(pcm, bytes)) return true;
        error_ = systemError("cannot write '" + audio_ + "'");
        return false;
    }

    bool finish() override {
        // The WAV is closed first so its header holds the real sizes before the mux reads it.
        if (!wav_.close()) {
            error_ = systemError("cannot finish '" + audio_ + "'");
            return false;
        }
        if (encoder_ < 0) {
            error_ = "no frame was captured";
            return false;
        }
        // End of input lets ffmpeg finish the Matroska file and exit.
        close(pipe_);
        pipe_ = -1;
        const bool encoded = waitSucceeded(encoder_);
        encoder_ = -1;
        if (!encoded) {
            error_ = "ffmpeg failed to encode the video: " + tailOf(log_);
            return false;
        }
        // A second ffmpeg copies the H.264 stream unchanged, encodes the WAV to AAC, and with
        // +faststart puts the mp4 index at the front.
        const pid_t mux = spawnProgram(
            {"ffmpeg", "-hide_banner", "-loglevel", "error",      "-nostdin", "-y",   "-i",   video_, "-i",
             audio_,   "-map",         "0:v",       "-map",       "1:a",      "-c:v", "copy", "-c:a", "aac",
             "-b:a",   "256k",         "-movflags", "+faststart", "-f",       "mp4",  muxed_},
            log_, nullptr);
        if (mux < 0 || !waitSucceeded(mux)) {
            error_ = "ffmpeg failed to add the sound: " + tailOf(log_);
            return false;
        }
        std::error_code ec;
        fs::rename(muxed_, final_, ec);
        if (ec) {
            // The video is complete; only its name is wrong. It stays for the user to move.
            kept_ = true;
            error_ = "cannot rename '" + muxed_ + "' to '" + final_ + "': " + ec.message() +
                     "; the finished video is kept as '" + muxed_ + "'";
            return false;
        }
        // The log goes too on success, since removeTemporaries covers it.
        removeTemporaries();
        return true;
    }

    // Closes the encoder's input and waits before deleting, so ffmpeg is not still writing the
    // file that is being removed.
    void abandon() override {
        if (encoder_ > 0) {
            close(pipe_);
            pipe_ = -1;
            waitSucceeded(encoder_);
            encoder_ = -1;
        }
        removeTemporaries();
    }

private:
    // The encoders the video needs, asked of ffmpeg itself: a build without them would only
    // fail once every frame had been drawn.
    bool hasEncoders() {
        // The encoder list goes into the log file. Each name is searched with a space on both
        // sides, so a longer name that only contains "aac" does not count.
        const pid_t list =
            spawnProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-encoders"}, log_, nullptr);
        const bool listed = list > 0 && waitSucceeded(list);
        const std::string encoders = tailOf(log_, std::string::npos);
        std::error_code ec;
        // Removed so the list does not show up in the tail of a later failure message.
        fs::remove(log_, ec);
        for (const char* name : {"libx264", "aac"}) {
            if (!listed || encoders.find(std::string(" ") + name + " ") == std::string::npos) {
                error_ = std::string("this ffmpeg cannot encode ") + name +
                         (listed ? "" : " (ffmpeg -encoders failed)") + "; capture to a folder of PNG frames instead";
                return false;
            }
        }
        return true;
    }

    bool startEncoder(int width, int height) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // Raw rgb24 frames at the given size and rate are read from standard input and encoded
        // with libx264 at CRF 16 into yuv420p in a Matroska file.
        encoder_ = spawnProgram({"ffmpeg",
                                 "-hide_banner",
                                 "-loglevel",
                                 "error",
                                 "-y",
                                 "-f",
                                 "rawvideo",
                                 "-pix_fmt",
                                 "rgb24",
                                 "-video_size",
                                 size,
                                 "-framerate",
                                 std::to_string(fps_),
                                 "-i",
                                 "pipe:0",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 "medium",
                                 "-crf",
                                 "16",
                                 "-pix_fmt",
                                 "yuv420p",
                                 "-f",
                                 "matroska",
                                 video_},
                                log_, &pipe_);
        if (encoder_ < 0) error_ = systemError("cannot start ffmpeg");
        return encoder_ > 0;
    }

    void removeTemporaries() {
        std::error_code ec;
        // When finish() kept the muxed video, it is spared.
        for (const std::string* p : {&video_, &audio_, &muxed_, &log_})
            if (p != &muxed_ || !kept_) fs::remove(*p, ec);
    }

    std::string final_, video_, audio_, muxed_, log_;
    unsigned fps_, scale_;
    bool kept_ = false;
    pid_t encoder_ = -1;
    int pipe_ = -1;
    WavWriter wav_;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace

std::unique_ptr<CaptureOutput> makeFolderOutput(const std::string& path, unsigned scale, std::string& error) {
    auto output = std::make_unique<FolderOutput>(path, scale);
    if (output->start()) return output;
    error = output->error();
    output->abandon();
    return nullptr;
}

std::unique_ptr<CaptureOutput> makeVideoOutput(const std::string& path, unsigned fps, unsigned scale,
                                               std::string& error) {
    auto output = std::make_unique<VideoOutput>(path, fps, scale);
    if (output->start()) return output;
    error = output->error();
    output->abandon();
    return nullptr;
}
