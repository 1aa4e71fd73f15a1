// The capture front end from the build tree: repeatable, in sync with the music to the sample,
// and a playable video.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <png.h>
#include <sys/stat.h>

#include "demo/demo.h"
#include "platform/capture/capture_mode.h"
#include "platform/capture/virtual_clock.h"
#include "platform/sound/sound_control.h"
#include "render/gdevice.h"
#include "tests/e2e/reference_music.h"
#include "tests/e2e/x_session.h"
#include "tests/support/in_child.h"
#include "tests/support/soft_device_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string buildDir = DEMO_BUILD_DIR;
const std::string captureBinary = buildDir + "/demo-capture";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A capture into a fresh folder under the test's directory; the folder's path, or "" on failure.
std::string captureToFolder(const std::string& name, const std::vector<std::string>& options, std::string& log) {
    const std::string out = fs::absolute(name).string();
    fs::remove_all(out);
    std::vector<std::string> arguments = options;
    arguments.push_back("--out");
    arguments.push_back(out);
    ChildProcess capture(captureBinary, arguments, buildDir, {"DISPLAY", "SDL_AUDIODRIVER"});
    const int code = capture.wait(300);
    log = capture.standardError();
    return code == 0 ? out : "";
}

std::vector<std::int16_t> wavSamples(const std::string& path) {
    const std::string bytes = readBytes(path);
    std::vector<std::int16_t> samples;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return samples;
    samples.resize((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// A PNG frame as X8R8G8B8 with the X byte 0xFF, as the device reads back; empty on failure.
std::vector<std::uint32_t> pngPixels(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

// The demo drawn in this process, without the entry point's frame loop or the capture's window:
// a device of its own, the music thread on the same virtual clock, the cursor stepped frame by
// frame as the capture steps it at `fps`, and the frame read back at chosen moments.
std::map<std::uint64_t, std::vector<std::uint32_t>> drawInProcess(unsigned fps,
                                                                  const std::vector<std::uint64_t>& wanted) {
    std::map<std::uint64_t, std::vector<std::uint32_t>> frames;
    namespace capture = platform::capture;
    platform::sound::chooseBackend(platform::sound::BackendChoice::stepped);
    capture::installClock();
    {
        fixtures::SoftDevice holder(640, 480);
        gDevice = holder.device;
        Demo demo(nullptr);
        const std::uint64_t last = *std::max_element(wanted.begin(), wanted.end());
        for (std::uint64_t k = 0; k <= last; ++k) {
            demo.frame();
            if (std::find(wanted.begin(), wanted.end(), k) != wanted.end()) frames[k] = holder.pixels();
            capture::advanceOneFrame(k, fps);
        }
        // As the capture does when it asks the demo to close: the teardown may now wait for the
        // music thread.
        capture::releaseClock();
    }
    EXPECT_EQ(capture::clockFault(), nullptr);
    capture::uninstallClock();
    platform::sound::chooseBackend(platform::sound::BackendChoice::automatic);
    return frames;
}

// drawInProcess in a child process, with the demo's status lines. The texture cache lives as long
// as the process and a child inherits it: runs are made only in children, so that each starts with
// an empty cache instead of textures made on an earlier, released device.
struct DrawnRun {
    std::map<std::uint64_t, std::vector<std::uint32_t>> frames;
    std::string status;  // standard output: the status lines
};
DrawnRun drawInChild(unsigned fps, const std::vector<std::uint64_t>& wanted) {
    const auto bytes = fixtures::inChild(
        [&] {
            fs::current_path(buildDir);  // where the demo finds data.dat
            ::testing::internal::CaptureStdout();
            const auto frames = drawInProcess(fps, wanted);
            const std::string status = ::testing::internal::GetCapturedStdout();
            std::string out = std::to_string(status.size()) + "\n" + status;
            for (std::uint64_t k : wanted) {
                const auto found = frames.find(k);
                const std::size_t size = found == frames.end() ? 0 : found->second.size();
                out += std::to_string(size) + "\n";
                if (size) out.append(reinterpret_cast<const char*>(found->second.data()), size * 4);
            }
            return out;
        },
        300);
    DrawnRun run;
    EXPECT_TRUE(bytes.has_value()) << "the in-process run did not finish";
    if (!bytes) return run;
    std::size_t at = 0;
    auto number = [&] {
        const std::size_t end = bytes->find('\n', at);
        const std::size_t value = std::stoul(bytes->substr(at, end - at));
        at = end + 1;
        return value;
    };
    const std::size_t statusSize = number();
    run.status = bytes->substr(at, statusSize);
    at += statusSize;
    for (std::uint64_t k : wanted) {
        const std::size_t size = number();
        auto& frame = run.frames[k];
        frame.resize(size);
        std::memcpy(frame.data(), bytes->data() + at, size * 4);
        at += size * 4;
    }
    return run;
}

// One long capture at a low frame rate covers every scene and the end of the music; the frame
// rate changes how often the picture is taken, not what the clock or the sound do. (One test, as
// CTest runs each test in its own process and the capture is the slow part.)
TEST(CaptureE2E, RepeatableAndInSyncWithTheMusic) {
    std::string log;
    const std::string first = captureToFolder("capture-a", {"--fps", "4", "--seconds", "104"}, log);
    ASSERT_FALSE(first.empty()) << log;
    EXPECT_TRUE(fs::exists(first + "/frame_000415.png"));
    EXPECT_FALSE(fs::exists(first + "/frame_000416.png"));
    EXPECT_FALSE(fs::exists(first + ".partial"));

    // The sound: the music decoded directly, sample for sample from the first sample of
    // playback, then silence; frame k's sound begins at round(k · 44100 / fps).
    const std::vector<std::int16_t> captured = wavSamples(first + "/audio.wav");
    const std::vector<std::int16_t> music = decodeReferenceMusic(buildDir + "/data/tolvane.ogg");
    ASSERT_EQ(captured.size(), 104u * 44100 * 2);
    ASSERT_GT(music.size(), 90u * 44100 * 2);
    ASSERT_LT(music.size(), captured.size());
    size_t firstDifference = music.size();
    for (size_t i = 0; i < music.size(); ++i)
        if (captured[i] != music[i]) {
            firstDifference = i;
            break;
        }
    EXPECT_EQ(firstDifference, music.size()) << "first differing sample frame: " << firstDifference / 2;
    size_t loud = 0;
    for (size_t i = music.size(); i < captured.size(); ++i) loud += captured[i] != 0;
    EXPECT_EQ(loud, 0u) << "sound after the end of the music";

    // Frames inside each scene are what the demo draws for the same music time: 5 s title card,
    // 13 s zoom, 30 s slideshow, 55 s tunnel.
    {
        const std::vector<std::uint64_t> moments{20, 52, 120, 220};
        auto drawn = drawInChild(4, moments).frames;
        for (std::uint64_t k : moments) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(k));
            const std::vector<std::uint32_t> captured = pngPixels(first + name);
            ASSERT_EQ(captured.size(), 640u * 480) << name;
            ASSERT_EQ(drawn[k].size(), captured.size()) << name;
            size_t differing = 0;
            for (size_t i = 0; i < captured.size(); ++i) differing += (captured[i] | 0xFF000000u) != drawn[k][i];
            EXPECT_EQ(differing, 0u) << name;
        }
    }

    // A second run gives the same bytes, frames and sound.
    const std::string second = captureToFolder("capture-b", {"--fps", "4", "--seconds", "104"}, log);
    ASSERT_FALSE(second.empty()) << log;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(first)) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(fs::exists(second + "/" + name)) << name;
        EXPECT_EQ(readBytes(entry.path().string()), readBytes(second + "/" + name)) << name << " differs";
        ++files;
    }
    EXPECT_EQ(files, 104u * 4 + 1);
    fs::remove_all(first);
    fs::remove_all(second);
}

// --size draws every frame at that size: the same pictures, only finer. Each frame at
// 1280 × 960, averaged over 2 × 2 pixels, is close to the demo's frame at 640 × 480 for the same
// music time (clip space lands on each size's own pixel centres, so the larger picture sits a
// quarter of a back-buffer pixel up and left: sharp edges differ a little, nothing more).
TEST(CaptureE2E, SizeDrawsEveryFrameAtThatSize) {
    std::string log;
    const std::string out = captureToFolder("capture-size", {"--fps", "1", "--seconds", "56", "--size", "1280x960"}, log);
    ASSERT_FALSE(out.empty()) << log;
    const std::vector<std::uint64_t> moments{5, 13, 30, 55};  // title, zoom, slideshow, tunnel
    auto drawn = drawInChild(1, moments).frames;
    for (std::uint64_t k : moments) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(k));
        const std::vector<std::uint32_t> large = pngPixels(out + name);
        ASSERT_EQ(large.size(), 1280u * 960) << name;
        ASSERT_EQ(drawn[k].size(), 640u * 480) << name;
        double sum = 0;
        std::size_t far = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int worst = 0;
                for (int shift : {16, 8, 0}) {
                    int block = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            block += large[static_cast<std::size_t>(2 * y + dy) * 1280 + 2 * x + dx] >> shift & 0xFF;
                    const int small = drawn[k][static_cast<std::size_t>(y) * 640 + x] >> shift & 0xFF;
                    const int diff = std::abs((block + 2) / 4 - small);
                    sum += diff;
                    worst = std::max(worst, diff);
                }
                far += worst > 48;
            }
        const double mean = sum / (3.0 * 640 * 480);
        std::printf("%s: mean difference %.3f, %zu pixels far apart\n", name, mean, far);
        // Measured: mean at most 1.2 and 306 pixels (the title's stars and letters) more than 48
        // apart; a picture a whole pixel off or from another moment is far beyond these. (That it
        // is sharp, not drawn small and blown up, is tests/device/draw_size_test.cpp's part.)
        EXPECT_LT(mean, 2.0) << name;
        EXPECT_LT(far, 1000u) << name;
    }
    fs::remove_all(out);
}

// Below 2 frames a second one frame's sound is half the ring or more; the capture still plays
// the music as in real time, and every frame shows what the demo draws at its music time, drawn
// here at 30 fps, where frame 30k / fps has the same time as frame k.
TEST(CaptureE2E, OneAndTwoFramesASecondKeepTheMusicAndTheClock) {
    const std::vector<std::int16_t> music = decodeReferenceMusic(buildDir + "/data/tolvane.ogg");
    ASSERT_GT(music.size(), 4u * 44100 * 2);
    const std::vector<std::uint64_t> moments{0, 15, 30, 45, 60, 75, 90, 105};
    std::map<std::uint64_t, std::vector<std::uint32_t>> drawn = drawInChild(30, moments).frames;
    for (unsigned fps : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        // The demo's own clock, stepped as the capture steps it: its status lines ("%f %i %f"),
        // one a frame, read k / fps seconds at frame k.
        {
            const std::string status = drawInChild(fps, {4u * fps}).status;
            std::vector<double> times;
            std::istringstream lines(status);
            for (std::string line; std::getline(lines, line, '\r');)
                if (double t = 0; std::sscanf(line.c_str(), "%lf", &t) == 1) times.push_back(t);
            ASSERT_EQ(times.size(), 4u * fps + 1) << status;
            for (size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], double(k) / fps, 1e-3) << "frame " << k;
        }

        std::string log;
        const std::string out = captureToFolder("capture-low-" + std::to_string(fps),
                                                {"--fps", std::to_string(fps), "--seconds", "4"}, log);
        ASSERT_FALSE(out.empty()) << log;

        const std::vector<std::int16_t> captured = wavSamples(out + "/audio.wav");
        ASSERT_EQ(captured.size(), 4u * 44100 * 2);
        size_t firstDifference = captured.size();
        for (size_t i = 0; i < captured.size(); ++i)
            if (captured[i] != music[i]) {
                firstDifference = i;
                break;
            }
        EXPECT_EQ(firstDifference, captured.size()) << "first differing sample frame: " << firstDifference / 2;

        for (std::uint64_t k = 0; k < 4u * fps; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(k));
            const std::vector<std::uint32_t> frame = pngPixels(out + name);
            const std::vector<std::uint32_t>& reference = drawn[k * 30 / fps];
            ASSERT_EQ(frame.size(), 640u * 480) << name;
            ASSERT_EQ(reference.size(), frame.size()) << name;
            size_t differing = 0;
            for (size_t i = 0; i < frame.size(); ++i) differing += (frame[i] | 0xFF000000u) != reference[i];
            EXPECT_EQ(differing, 0u) << name;
        }
        EXPECT_FALSE(fs::exists(out + "/frame_" + std::string(6 - std::to_string(4 * fps).size(), '0') +
                                std::to_string(4 * fps) + ".png"));
        fs::remove_all(out);
    }
}

TEST(CaptureErrors, BadOptionsAndUnwritableOutput) {
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--fps", "0"}, 2, "--fps takes"},
        {{"--scale", "x"}, 2, "--scale takes"},
        {{"--bogus"}, 2, "unknown option"},
        {{"--seconds", "1", "--out", "/proc/forbidden/frames"},
         1,
         "'/proc/forbidden' for '/proc/forbidden/frames' does not exist"},
        {{"--seconds", "1", "--out", "/proc/frames"}, 1, "cannot"},  // (root may write in /proc but not make folders)
    };
    for (const Case& c : cases) {
        ChildProcess capture(captureBinary, c.arguments, buildDir, {"DISPLAY"});
        EXPECT_EQ(capture.wait(60), c.code);
        EXPECT_NE(capture.standardError().find(c.says), std::string::npos) << capture.standardError();
    }
    ChildProcess help(captureBinary, {"--help"}, buildDir, {});
    EXPECT_EQ(help.wait(60), 0);
    EXPECT_NE(help.standardOutput().find("usage: demo-capture"), std::string::npos);
}

// A fresh folder under the test's directory.
std::string freshFolder(const std::string& name) {
    const std::string path = fs::absolute(name).string();
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

bool says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The output path as a shell completes it (a trailing slash) names the same output, and what can
// be known about the output is checked before the first frame is drawn: a failure then comes
// before the "capturing" line and leaves nothing behind.
TEST(CaptureOutputs, PathsAsTypedAndCheckedBeforeTheFirstFrame) {
    const std::string base = freshFolder("capture-outputs");
    fs::create_directory(base + "/taken");
    fs::create_directory(base + "/folder.mp4");
    struct Case {
        std::string out;
        std::vector<std::string> environment;
        int code;
        std::string message;  // part of standard error
        std::string made;     // what must exist afterwards ("" for nothing new)
    } cases[] = {
        {base + "/capx/", {}, 0, "wrote", base + "/capx/frame_000003.png"},
        {base + "/capy///", {}, 0, "wrote", base + "/capy/audio.wav"},
        {base + "/clip.mp4/", {}, 0, "wrote", base + "/clip.mp4"},
        {base + "/taken/", {}, 1, "already exists", ""},
        {base + "/missing/frames", {}, 1, "'" + base + "/missing' for", ""},
        {base + "/missing/clip.mp4", {}, 1, "does not exist", ""},
        {base + "/folder.mp4", {}, 1, "is not a file", ""},
        {base + "/nowhere.mp4", {"PATH=/nonexistent"}, 1, "ffmpeg not found", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> environment = c.environment;
        environment.insert(environment.end(), {"DISPLAY", "SDL_AUDIODRIVER"});
        std::set<std::string> before;
        for (const auto& entry : fs::recursive_directory_iterator(base)) before.insert(entry.path().string());
        ChildProcess capture(captureBinary, {"--fps", "4", "--seconds", "1", "--out", c.out}, buildDir, environment);
        EXPECT_EQ(capture.wait(300), c.code) << c.out;
        const std::string log = capture.standardError();
        EXPECT_TRUE(says(log, c.message)) << c.out << ": " << log;
        EXPECT_EQ(says(log, "capturing 4 frames"), c.code == 0) << c.out << ": " << log;
        std::set<std::string> after;
        for (const auto& entry : fs::recursive_directory_iterator(base))
            if (!before.count(entry.path().string())) after.insert(entry.path().string());
        if (c.made.empty()) {
            EXPECT_TRUE(after.empty()) << c.out << " left " << *after.begin();
        } else {
            EXPECT_TRUE(after.count(c.made)) << c.out << " made no " << c.made;
            for (const std::string& path : after) EXPECT_FALSE(says(path, ".partial")) << path;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(base + "/clip.mp4"));
    fs::remove_all(base);
}

// What the demo has to say reaches standard error whole, and the plan is told only once the
// demo's set-up has succeeded: with no data at all the set-up fails before any "capturing" line;
// a damaged page in the music is reported ("error in bitstream") and the capture goes on; a
// data.dat that is a FIFO is passed over at once (with a line saying so) for the data/ folder.
TEST(CaptureDiagnostics, SetUpFailuresAndMusicErrorsReachStandardError) {
    const std::string empty = freshFolder("capture-no-data");

    const std::string damaged = freshFolder("capture-damaged-music");
    fs::copy(buildDir + "/data", damaged + "/data");
    {
        std::string ogg = readBytes(damaged + "/data/tolvane.ogg");
        // The last byte of the third audio page (granule position above 0): its checksum fails
        // within the first second, which is decoded before the first frame.
        std::vector<size_t> pages;
        for (size_t at = ogg.find("OggS"); at != std::string::npos; at = ogg.find("OggS", at + 4)) pages.push_back(at);
        size_t audioPages = 0, damage = 0;
        for (size_t i = 0; i + 1 < pages.size() && !damage; ++i) {
            std::int64_t granule = 0;
            std::memcpy(&granule, ogg.data() + pages[i] + 6, 8);
            if (granule > 0 && ++audioPages == 3) damage = pages[i + 1] - 1;
        }
        ASSERT_NE(damage, 0u);
        ogg[damage] = static_cast<char>(ogg[damage] ^ 0xFF);
        std::ofstream(damaged + "/data/tolvane.ogg", std::ios::binary) << ogg;
    }

    const std::string fifo = freshFolder("capture-fifo-archive");
    fs::copy(buildDir + "/data", fifo + "/data");
    ASSERT_EQ(mkfifo((fifo + "/data.dat").c_str(), 0644), 0);

    const struct {
        std::string directory;
        int code;
        std::vector<std::string> messages;  // each part of standard error
        bool plan;                          // the "capturing" line
    } cases[] = {
        {empty, 1, {"Couldn't load audiofile\n", "the demo ended with an error"}, false},
        {damaged, 0, {"error in bitstream\n", "wrote"}, true},
        {fifo, 0, {"'data.dat' is a FIFO, not a regular file: not read\n", "wrote"}, true},
    };
    for (const auto& c : cases) {
        ChildProcess capture(captureBinary, {"--fps", "4", "--seconds", "2", "--out", "frames"}, c.directory,
                             {"DISPLAY", "SDL_AUDIODRIVER"});
        EXPECT_EQ(capture.wait(120), c.code) << c.directory;
        const std::string log = capture.standardError();
        for (const std::string& message : c.messages) EXPECT_TRUE(says(log, message)) << c.directory << ": " << log;
        EXPECT_EQ(says(log, "capturing 8 frames"), c.plan) << c.directory << ": " << log;
        EXPECT_EQ(capture.standardOutput(), "") << c.directory;
    }
    EXPECT_FALSE(fs::exists(empty + "/frames"));
    EXPECT_FALSE(fs::exists(empty + "/frames.partial"));
    fs::remove_all(empty);
    fs::remove_all(damaged);
    fs::remove_all(fifo);
}

TEST(CaptureVideo, FirstTwentySecondsPlayBackWithTheirLengthAndFrames) {
    const std::string out = fs::absolute("first20.mp4").string();
    fs::remove(out);
    ChildProcess capture(captureBinary, {"--fps", "15", "--seconds", "20", "--out", out}, buildDir, {"DISPLAY"});
    ASSERT_EQ(capture.wait(600), 0) << capture.standardError();
    ChildProcess probe("ffprobe",
                       {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_frames,width,height:format=duration", "-of", "default=noprint_wrappers=1", out},
                       "", {});
    ASSERT_EQ(probe.wait(120), 0) << probe.standardError();
    const std::string facts = probe.standardOutput();
    EXPECT_NE(facts.find("nb_read_frames=300"), std::string::npos) << facts;
    EXPECT_NE(facts.find("width=640"), std::string::npos) << facts;
    EXPECT_NE(facts.find("height=480"), std::string::npos) << facts;
    const size_t at = facts.find("duration=");
    ASSERT_NE(at, std::string::npos) << facts;
    EXPECT_NEAR(std::stod(facts.substr(at + 9)), 20.0, 0.1) << facts;
    ChildProcess audio("ffprobe",
                       {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of",
                        "default=noprint_wrappers=1", out},
                       "", {});
    ASSERT_EQ(audio.wait(60), 0);
    EXPECT_NE(audio.standardOutput().find("codec_name=aac"), std::string::npos);
    fs::remove(out);
}

}  // namespace
