// The Windows program (build/windows/tolvane.exe from `make windows`) on the real Direct3D 9 and
// DirectSound as Wine provides them, in a private Xvfb and PulseAudio (wine_session.h): each scene
// is on screen as our Linux build draws it at the same music time, the sound is the music in step
// with the program's clock, Escape ends it with 0; without its data it says so in a message box
// and ends with 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "demo/asset_requests.h"
#include "demo/frame.h"
#include "demo/setup_steps.h"
#include "music/music_player.h"
#include "platform/soft/soft_device_test_hooks.h"
#include "platform/sound/sound_control.h"
#include "render/gdevice.h"
#include "tests/e2e/reference_music.h"
#include "tests/support/soft_device_fixture.h"
#include "tests/windows/wine_session.h"

namespace fs = std::filesystem;

namespace {

const std::string buildDir = DEMO_BUILD_DIR;
const std::string windowsDir = buildDir + "/windows";
const std::string program = windowsDir + "/tolvane.exe";
const std::string winePrefix = buildDir + "/windows-wine";

using Clock = std::chrono::steady_clock;
double now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The music time of the last status line on the console; -1 before the first.
double lastMusicTime(const std::string& console) {
    const size_t end = console.rfind('\r');
    if (end == std::string::npos) return -1;
    const size_t start = console.rfind('\r', end - 1);
    return std::atof(console.substr(start == std::string::npos ? 0 : start + 1).c_str());
}

// Watches a running program: when each status line and each stretch of recorded sound was first
// seen, on one wall clock, so the picture's clock and the heard sound can be put side by side.
struct Watch {
    struct Reading {
        double wall;
        double value;  // music seconds, or recorded sample frames
    };
    std::vector<Reading> clock, recorded;

    void poll(ChildProcess& demo, const std::string& recording) {
        const double wall = now();
        const double t = lastMusicTime(demo.standardOutput());
        if (t > 0 && (clock.empty() || t != clock.back().value)) clock.push_back({wall, t});
        std::error_code error;
        const auto bytes = fs::file_size(recording, error);
        if (!error && (recorded.empty() || double(bytes / 4) != recorded.back().value))
            recorded.push_back({wall, double(bytes / 4)});
    }
    double latestTime() const { return clock.empty() ? -1 : clock.back().value; }

    // Wall time of music time 0 (or recorded frame 0). A value is seen at or after the moment it
    // was made, so the earliest wall − value over many readings is the closest estimate.
    static double origin(const std::vector<Reading>& readings, double perSecond, double from, double to) {
        double best = 1e300;
        for (const Reading& r : readings)
            if (r.wall >= from && r.wall <= to) best = std::min(best, r.wall - r.value / perSecond);
        return best;
    }
};

struct Shot {
    const char* scene;
    double atLeast;  // music seconds to wait for
    Screenshot screen;
    double before = 0, after = 0;  // music times read just before and just after the capture
};

// ---- The Linux build's frames ------------------------------------------------------------------

// The demo's scenes drawn by our software device at chosen music times (ascending), set up as the
// demo's set-up does it, from the same data.dat.
std::vector<std::vector<std::uint32_t>> drawLinuxFrames(const std::vector<float>& times) {
    std::vector<std::vector<std::uint32_t>> frames;
    const fs::path here = fs::current_path();
    fs::current_path(buildDir);  // where the assets are
    platform::sound::chooseBackend(platform::sound::BackendChoice::stepped);
    {
        fixtures::SoftDevice holder(640, 480);
        gDevice = holder.device;
        SceneData data;
        {
            MusicPlayer player(nullptr);  // the asset requests open the music through it
            requestAssets(player, data.textures);
        }
        buildKeyTracks(data);
        data.quadMesh = buildQuadMesh();
        setFixedDeviceState();
        data.screenProjection = buildScreenProjection();
        Schedule schedule;
        std::FILE* sink = std::fopen("/dev/null", "w");
        for (float t : times) {
            drawDemoFrame(data, schedule, t, sink);
            frames.emplace_back();
            platform::soft::readBackBuffer(holder.device, frames.back());
        }
        std::fclose(sink);
        data.quadMesh.reset();
        gDevice = nullptr;
    }
    platform::sound::chooseBackend(platform::sound::BackendChoice::automatic);
    fs::current_path(here);
    return frames;
}

// Mean absolute difference per colour channel, 0..255, over the screen.
double difference(const Screenshot& shot, const std::vector<std::uint32_t>& frame) {
    double sum = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        const std::uint32_t a = shot.pixels[i], b = frame[i];
        for (int s : {0, 8, 16}) sum += std::abs(int(a >> s & 255) - int(b >> s & 255));
    }
    return sum / (3.0 * frame.size());
}

// ---- The sound ---------------------------------------------------------------------------------

constexpr int frameRate = 44100;

double energy(const std::vector<std::int16_t>& s, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return sum;
}

// The lag (in sample frames) at which `heard` best matches the music's stretch [from, from + count)
// frames, searched over [low, high]; the residual energy relative to the music's as quality
// (at least `worst` when nothing matched better).
struct Match {
    long lag = 0;
    double residual = 1e9;
};
Match bestLag(const std::vector<std::int16_t>& heard, const std::vector<std::int16_t>& music, size_t from, size_t count,
              long low, long high, double worst) {
    Match best{0, worst};  // only better than `worst` counts; it also cuts each comparison short
    const double reference = energy(music, 2 * from, 2 * count);
    if (reference <= 0) return best;
    for (long lag = low; lag <= high; ++lag) {
        const long start = static_cast<long>(from) + lag;
        if (start < 0 || size_t(start + count) * 2 > heard.size()) continue;
        double error = 0;
        for (size_t i = 0; i < 2 * count && error < best.residual * reference; ++i) {
            const double d = double(heard[2 * size_t(start) + i]) - music[2 * from + i];
            error += d * d;
        }
        if (error / reference < best.residual) best = {lag, error / reference};
    }
    return best;
}

// What Windows needs to run the program: system libraries only (no C++ runtime, no D3DX, no
// threads library beside it), and the zip for users holds the program with the data this build
// packed.
TEST(WindowsBuild, ImportsSystemLibrariesOnlyAndTheZipHoldsProgramDataAndReadme) {
    ASSERT_TRUE(fs::exists(program)) << program << " is missing: make windows";
    ChildProcess objdump("x86_64-w64-mingw32-objdump", {"-p", program}, "", {});
    ASSERT_EQ(objdump.wait(60), 0) << objdump.standardError();
    std::set<std::string> imports;
    std::istringstream dump(objdump.standardOutput());
    for (std::string line; std::getline(dump, line);) {
        const size_t at = line.find("DLL Name: ");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 10);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        imports.insert(name);
    }
    const std::set<std::string> system{"d3d9.dll",  "dsound.dll", "kernel32.dll", "user32.dll",
                                       "gdi32.dll", "winmm.dll",  "msvcrt.dll",   "ucrtbase.dll"};
    for (const std::string& name : imports)
        EXPECT_TRUE(system.count(name) || name.rfind("api-ms-win-crt-", 0) == 0) << name << " is not a system library";
    EXPECT_TRUE(imports.count("d3d9.dll"));
    EXPECT_TRUE(imports.count("dsound.dll"));

    const std::string zip = buildDir + "/tolvane-windows.zip";
    ChildProcess list("unzip", {"-Z1", zip}, "", {});
    ASSERT_EQ(list.wait(60), 0) << list.standardError();
    std::set<std::string> entries;
    std::istringstream names(list.standardOutput());
    for (std::string line; std::getline(names, line);) entries.insert(line);
    EXPECT_EQ(entries,
              (std::set<std::string>{"tolvane/", "tolvane/tolvane.exe", "tolvane/data.dat", "tolvane/README.txt"}));
    ChildProcess data("unzip", {"-p", zip, "tolvane/data.dat"}, "", {});
    ASSERT_EQ(data.wait(60), 0);
    std::ifstream packed(buildDir + "/data.dat", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(packed)), {});
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(data.standardOutput() == expected) << "the zip's data.dat is not this build's";
}

TEST(WindowsDemo, ScenesMatchTheLinuxBuildSoundIsTheMusicInStepEscapeEndsWithZero) {
    ASSERT_TRUE(fs::exists(program)) << program << " is missing: make windows";
    ASSERT_TRUE(fs::exists(windowsDir + "/data.dat"));
    WineSession wine(winePrefix);
    ASSERT_TRUE(wine.ready()) << wine.problem();
    const std::string recording = fs::absolute("heard.raw").string();
    ASSERT_TRUE(wine.startRecording(recording));
    auto demo = wine.start(program, {}, windowsDir);
    ASSERT_TRUE(wine.screen().waitForWindow("test", 60)) << demo->standardError();

    // Title card, the slideshow between two beats, the tunnel: each captured with the music
    // times read on either side of the capture.
    Shot shots[] = {{"title card", 3.0, {}}, {"slideshow", 20.1, {}}, {"glow tunnel", 52.0, {}}};
    Watch watch;
    for (Shot& shot : shots) {
        const double deadline = now() + shot.atLeast + 60;
        while (watch.latestTime() < shot.atLeast && demo->running() && now() < deadline) {
            watch.poll(*demo, recording);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(watch.latestTime(), shot.atLeast) << shot.scene << "\n" << demo->standardError();
        shot.before = watch.latestTime();
        shot.screen = wine.screen().capture();
        watch.poll(*demo, recording);
        while (watch.latestTime() == shot.before && demo->running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            watch.poll(*demo, recording);
        }
        shot.after = watch.latestTime();
        std::string name = std::string("windows-") + shot.scene + ".ppm";
        std::replace(name.begin(), name.end(), ' ', '-');
        shot.screen.savePpm(name);
    }
    // Sound to the end of the last shot, then Escape.
    const double stopped = now();
    ASSERT_TRUE(wine.screen().pressKey("Escape"));
    EXPECT_EQ(demo->wait(30), 0) << demo->standardError();
    wine.stopRecording();

    // ---- Pictures: the Linux frame drawn at a music time between what the console said just
    // before the capture (less the frames Wine may still have had in flight, up to 0.1 s) and
    // just after. The best of those candidates, 1/120 s apart, must be close: Wine's Direct3D
    // (OpenGL) filters and rounds a little differently from our device, 0.4 to 1.0 of 255 on
    // average here; 3 leaves room for another Mesa while any other scene, or the slideshow's
    // next photograph, is 40 and more away.
    std::vector<float> times;
    std::vector<size_t> firstCandidate;
    for (const Shot& shot : shots) {
        firstCandidate.push_back(times.size());
        for (double t = shot.before - 0.1; t <= shot.after + 1e-6; t += 1.0 / 120) times.push_back(float(t));
    }
    firstCandidate.push_back(times.size());
    ::testing::internal::CaptureStderr();
    const auto linuxFrames = drawLinuxFrames(times);
    ::testing::internal::GetCapturedStderr();
    for (size_t s = 0; s < std::size(shots); ++s) {
        const Shot& shot = shots[s];
        ASSERT_EQ(shot.screen.width, 640);
        ASSERT_EQ(shot.screen.height, 480);
        double best = 1e9, bestTime = 0;
        for (size_t k = firstCandidate[s]; k < firstCandidate[s + 1]; ++k) {
            const double d = difference(shot.screen, linuxFrames[k]);
            if (d < best) best = d, bestTime = times[k];
        }
        // A frame of another scene, or of the same scene a beat away, differs by far more.
        const double other = difference(shot.screen, linuxFrames[firstCandidate[(s + 1) % std::size(shots)]]);
        std::printf(
            "%s: console %.3f..%.3f s, best Linux frame at %.3f s, mean difference %.2f (another scene: %.2f)\n",
            shot.scene, shot.before, shot.after, bestTime, best, other);
        EXPECT_LT(best, 3.0) << shot.scene;
        EXPECT_GT(other, 2 * best) << shot.scene;
    }

    // ---- Sound: where each 10 ms of the music lies in the recording.
    const std::vector<std::int16_t> heard = readRawSamples(recording);
    const std::vector<std::int16_t> music = decodeReferenceMusic(buildDir + "/data/tolvane.ogg");
    ASSERT_GT(music.size(), 60u * frameRate * 2);
    const size_t heardFrames = heard.size() / 2;
    ASSERT_GT(heardFrames, 40u * frameRate) << "too little was recorded";

    // Before playback both are exact silence: line up the first sounds, then refine.
    auto firstSound = [](const std::vector<std::int16_t>& samples) {
        size_t i = 0;
        while (i < samples.size() && samples[i] == 0) ++i;
        return long(i / 2);
    };
    const long probe = firstSound(music);
    long alignAt = probe, low = firstSound(heard) - probe - 100, high = low + 200;
    if (firstSound(heard) == 0) {
        // The sink's monitor gave nothing until sound flowed, so the recording begins inside the
        // music: line up a second in, anywhere within the second before.
        alignAt = probe + long(frameRate);
        low = -long(frameRate);
        high = 100;
    }
    const Match start = bestLag(heard, music, size_t(alignAt), 4410, low, high, 0.05);
    std::printf("music found in the recording at lag %ld frames, residual %.6f\n", start.lag, start.residual);
    ASSERT_LT(start.residual, 0.05) << "the music is not in the recording";

    // A block heard where the last one was is in order; one found up to 0.25 s away is a drop-out
    // that moved the rest (a gap, or a skip); one found nowhere was lost. Each block heard gives
    // one sync reading: the wall time it reached the sink against the wall time the program's
    // clock passed it, both origins taken from the readings of the second around it. Wine's play
    // position does not always stop for a gap, so a drop-out can move the sound against the clock
    // for the rest of the run: the program's own sync is the one before the first drop-out (of
    // the longest stretch without one when the first is shorter than a second).
    const size_t block = 441;
    const double gone = stopped - 2.0;  // the last seconds may not have been read back yet
    const double clockZero = Watch::origin(watch.clock, 1, 0, 1e300);
    long lag = start.lag;
    size_t blocks = 0, inOrder = 0, moved = 0, lost = 0, lostToSilence = 0, lostToStaleRing = 0;
    std::vector<std::vector<double>> stretches(1);  // sync readings between drop-outs
    // From the first sound the recording holds (it may have begun after the music).
    for (size_t from = size_t(std::max(probe, -start.lag));
         (from + block + size_t(std::max(0L, lag))) < heardFrames && from + block < music.size() / 2; from += block) {
        if (energy(music, 2 * from, 2 * block) < double(block) * 2 * 100 * 100) continue;  // near silence
        const double heardAt = clockZero + double(from) / frameRate;  // roughly, to pick the readings
        if (heardAt > gone) break;
        ++blocks;
        Match m = bestLag(heard, music, from, block, lag, lag, 0.05);
        if (m.residual < 0.05) {
            ++inOrder;
        } else {
            m = bestLag(heard, music, from, block, lag - 11025, lag + 11025, 0.05);
            if (!stretches.back().empty()) stretches.emplace_back();
            if (m.residual >= 0.05) {
                ++lost;
                const size_t at = 2 * (from + size_t(lag));
                if (energy(heard, at, 2 * block) < 0.01 * energy(music, 2 * from, 2 * block))
                    ++lostToSilence;
                else if (from >= 44100 &&
                         bestLag(heard, music, from - 44100, block, lag + 44100, lag + 44100, 0.05).residual < 0.05)
                    ++lostToStaleRing;
                continue;
            }
            if (moved++ < 10)
                std::printf("drop-out at music time %.3f s: the sound moves by %+.1f ms\n", double(from) / frameRate,
                            double(m.lag - lag) * 1000 / frameRate);
            lag = m.lag;
        }
        const double localClock = Watch::origin(watch.clock, 1, heardAt - 1, heardAt + 1);
        const double localRecord = Watch::origin(watch.recorded, frameRate, heardAt - 1, heardAt + 1);
        if (localClock < 1e300 && localRecord < 1e300)
            stretches.back().push_back(localRecord + double(from + size_t(lag)) / frameRate -
                                       (localClock + double(from) / frameRate));
    }
    std::vector<double> all, offsets;
    const size_t oneSecond = frameRate / block;
    for (const auto& stretch : stretches) {
        all.insert(all.end(), stretch.begin(), stretch.end());
        if (offsets.size() < oneSecond && stretch.size() > offsets.size()) offsets = stretch;
    }
    ASSERT_FALSE(offsets.empty());
    std::sort(offsets.begin(), offsets.end());
    std::sort(all.begin(), all.end());
    const double median = offsets[offsets.size() / 2];
    std::printf(
        "%zu blocks of 10 ms: %zu in order, %zu after %zu drop-outs, %zu lost (%zu to silence, %zu to the "
        "ring's last round)\n",
        blocks, inOrder, blocks - inOrder - lost, moved, lost, lostToSilence, lostToStaleRing);
    std::printf("drop-outs moved the sound by %+.1f ms in all\n", double(lag - start.lag) * 1000 / frameRate);
    std::printf(
        "sound reaches the sink %.1f ms after the program's clock (median before the first drop-out, "
        "%.1f s; 10%% %.1f, 90%% %.1f ms); over the whole run %.1f ms (10%% %.1f, 90%% %.1f ms)\n",
        median * 1000, double(offsets.size() * block) / frameRate, offsets[offsets.size() / 10] * 1000,
        offsets[offsets.size() * 9 / 10] * 1000, all[all.size() / 2] * 1000, all[all.size() / 10] * 1000,
        all[all.size() * 9 / 10] * 1000);
    // The music, all of it: a block is lost only where a drop-out cut into it, one or two per
    // drop-out, a few in a hundred on a loaded machine. Wrong or stale sound loses nearly all.
    EXPECT_GT(blocks, 40u * frameRate / block * 8 / 10);
    EXPECT_LT(double(lost), 0.1 * blocks);
    // Sync. People notice sound ahead of the picture from about 45 ms, behind it from about
    // 125 ms. Under Wine, though, the lag between the play position Wine reports and what reaches
    // the null sink is Wine's and PulseAudio's, and it depends on the machine's load: 50-60 ms on a
    // busy machine, 210-220 ms on an idle one, the same with earlier builds of the program. So
    // this bound holds the program to "never ahead, and in step within a quarter second": a
    // clock a ring's length off, or running at another rate, fails it.
    EXPECT_GT(median, -0.045);
    EXPECT_LT(median, 0.25);
    if (!HasFailure()) fs::remove(recording);
}

TEST(WindowsDemo, WithoutDataTheMessageBoxNamesTheMusicAndTheExitCodeIsOne) {
    ASSERT_TRUE(fs::exists(program)) << program << " is missing: make windows";
    WineSession wine(winePrefix);
    ASSERT_TRUE(wine.ready()) << wine.problem();
    // A folder with the program alone: no data.dat, no data/.
    const fs::path lonely = fs::absolute("no-data");
    fs::remove_all(lonely);
    fs::create_directories(lonely);
    fs::copy_file(program, lonely / "tolvane.exe");

    // The box's text as Wine's message box traces it on standard error; the box's title is the
    // system's default caption.
    auto demo = wine.start((lonely / "tolvane.exe").string(), {}, lonely.string(), {"WINEDEBUG=-all,trace+msgbox"});
    ASSERT_TRUE(wine.screen().waitForWindow("Error", 60)) << demo->standardError();
    const std::string text = "L\"Couldn't load audiofile\"";
    for (int i = 0; i < 500 && demo->standardError().find(text) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(demo->standardError().find(text), std::string::npos) << demo->standardError();
    EXPECT_TRUE(demo->running()) << "the program ended without waiting for the box";
    EXPECT_EQ(demo->standardOutput(), "") << "no frame was drawn, so no status line";
    ASSERT_TRUE(wine.screen().pressKey("Return"));
    EXPECT_EQ(demo->wait(30), 1) << demo->standardError();
    fs::remove_all(lonely);
}

// The music time of the last status line on the console; -1 before the first.
double lastStatusTime(const std::string& console) {
    const size_t end = console.rfind('\r');
    if (end == std::string::npos) return -1;
    const size_t start = console.rfind('\r', end - 1);
    return std::atof(console.substr(start == std::string::npos ? 0 : start + 1).c_str());
}

// Whether the program's clock passes `seconds` within a minute: it is still drawing frames.
bool drawsOnTo(ChildProcess& demo, double seconds) {
    for (int i = 0; i < 3000 && demo.running(); ++i) {
        if (lastStatusTime(demo.standardOutput()) >= seconds) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

long litPixels(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    long lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) lit += (shot.at(x, y) & 0xFFFFFF) != 0;
    return lit;
}

// Alt+Enter and F11 with the real Direct3D: from the exclusive full screen the device is Reset to
// a windowed one, which puts every device state back to its default; the demo puts its own back
// (in the tunnel, begun with --start 50, lighting must stay off or the squares draw black). The
// full screen after that is a borderless window over the display, and the program draws on
// through every switch and ends with 0.
TEST(WindowsDemo, FullScreenSwitchesKeepDrawing) {
    ASSERT_TRUE(fs::exists(program)) << program << " is missing: make windows";
    ASSERT_TRUE(fs::exists(windowsDir + "/data.dat"));
    WineSession wine(winePrefix);
    ASSERT_TRUE(wine.ready()) << wine.problem();
    auto demo = wine.start(program, {"--start", "50", "--mute"}, windowsDir);
    XSession& screen = wine.screen();
    ASSERT_TRUE(screen.waitForWindow("test", 60)) << demo->standardError();
    ASSERT_TRUE(drawsOnTo(*demo, 50.5)) << demo->standardError();

    double t = lastStatusTime(demo->standardOutput());
    for (const char* key : {"alt+Return", "F11", "alt+Return", "F11"}) {
        ASSERT_TRUE(screen.pressKey(key));
        EXPECT_TRUE(drawsOnTo(*demo, t + 1.0)) << key << ": " << demo->standardError();
        t = lastStatusTime(demo->standardOutput());
    }
    // Full screen again (the borderless window over the 640 x 480 screen): the tunnel's blue light.
    int width = 0, height = 0;
    EXPECT_TRUE(screen.windowSize("test", width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ASSERT_TRUE(drawsOnTo(*demo, t + 0.5));
    const Screenshot shot = screen.capture();
    shot.savePpm("windows-after-switches.ppm");
    double red = 0, blue = 0;
    for (std::uint32_t p : shot.pixels) red += p >> 16 & 255, blue += p & 255;
    EXPECT_GT(blue, red * 1.2) << "not the tunnel's blue light";
    EXPECT_GT(litPixels(shot, 0, 0, 640, 480), 640L * 480 / 50) << "the tunnel is dark: its device state was lost";
    ASSERT_TRUE(screen.pressKey("Escape"));
    EXPECT_EQ(demo->wait(30), 0) << demo->standardError();
}

// --window: a normal window; Alt+Enter makes it a borderless one over the whole screen (here
// wider than 4:3) with black bars beside the picture, and F11 brings the window back. --mute: the
// sound device plays, silence.
TEST(WindowsDemo, WindowModeGoesFullScreenWithBars) {
    ASSERT_TRUE(fs::exists(program)) << program << " is missing: make windows";
    WineSession wine(winePrefix, 1024, 600);
    ASSERT_TRUE(wine.ready()) << wine.problem();
    const std::string recording = fs::absolute("muted.raw").string();
    ASSERT_TRUE(wine.startRecording(recording));
    auto demo = wine.start(program, {"--window", "640x480", "--mute"}, windowsDir);
    XSession& screen = wine.screen();
    ASSERT_TRUE(screen.waitForWindow("test", 60)) << demo->standardError();
    ASSERT_TRUE(drawsOnTo(*demo, 1.0)) << demo->standardError();
    int width = 0, height = 0;
    ASSERT_TRUE(screen.windowSize("test", width, height));
    EXPECT_GE(width, 640);
    EXPECT_LT(width, 1024);

    ASSERT_TRUE(screen.pressKey("alt+Return"));
    double t = lastStatusTime(demo->standardOutput());
    ASSERT_TRUE(drawsOnTo(*demo, t + 1.0)) << demo->standardError();
    ASSERT_TRUE(screen.windowSize("test", width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 600);
    const Screenshot shot = screen.capture();
    shot.savePpm("windows-window-full-screen.ppm");
    const int bar = (1024 - 800) / 2;  // the picture 800 x 600 in the middle
    EXPECT_EQ(litPixels(shot, 0, 0, bar - 1, 600), 0) << "left bar";
    EXPECT_EQ(litPixels(shot, 1024 - bar + 1, 0, 1024, 600), 0) << "right bar";
    EXPECT_GT(litPixels(shot, bar + 1, 0, 1024 - bar - 1, 600), 798L * 600 * 9 / 10) << "the picture";

    ASSERT_TRUE(screen.pressKey("F11"));
    t = lastStatusTime(demo->standardOutput());
    ASSERT_TRUE(drawsOnTo(*demo, t + 1.0)) << demo->standardError();
    ASSERT_TRUE(screen.windowSize("test", width, height));
    EXPECT_LT(width, 1024);
    ASSERT_TRUE(screen.pressKey("Escape"));
    EXPECT_EQ(demo->wait(30), 0) << demo->standardError();
    wine.stopRecording();
    const std::vector<std::int16_t> heard = readRawSamples(recording);
    EXPECT_GT(heard.size(), 44100u * 2) << "under a second of sound flowed";
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](std::int16_t s) { return s == 0; })) << "not silent";
}

}  // namespace
