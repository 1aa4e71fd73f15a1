// Our software Direct3D 9 device against an outside one: the reference scenes (tools/refscene)
// drawn by the Linux build on our device and by the Windows build under Wine, whose Direct3D 9
// runs on OpenGL (Mesa's llvmpipe in the private Xvfb's GLX). Both sets of frames are kept in
// the build tree under test-output/refscene/{linux,wine}/ for a person to look at.
//
// Coverage (which pixels a frame touches: every frame is drawn on black in non-black colours)
// must be identical. Colours may differ, per frame, by a largest and a mean difference per channel
// (kFrames). Both devices round to nearest, but not at the same points: ours keeps 8 bits after
// each step (filter, modulation, fog weight in 1/256, fog) where llvmpipe carries floats or wider
// fixed point to the framebuffer, and the two compute sub-texel positions in different precision.
// Each of those is worth well under a level per pass, so single-pass frames stay within one or two
// levels and the additive frames sum at most eight such errors. The mean bound catches a bias:
// rounding down at one step instead of to nearest moves the mean by about half a level per pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

bool readPpm(const std::string& path, Image& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) return false;
    in.get();  // the one whitespace byte before the samples
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return static_cast<std::size_t>(in.gcount()) == image.rgb.size();
}

// A Unix path as a Windows program under Wine sees it (drive Z: is the root).
std::string winePath(const fs::path& path) {
    std::string text = "Z:" + fs::absolute(path).string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

struct FrameCase {
    const char* name;
    int maxBound;      // largest difference allowed in any channel
    double meanBound;  // largest mean difference over the channels of covered pixels
};

// edges: flat colours added, exact arithmetic. texels: exact texels, and filter weights of 1/4
// and 3/4 whose products may fall on a half, rounded either way. minify: sub-texel positions in
// different precision on a smooth picture. fog: the fog weight in 1/256 against a float.
// layers: eight filtered, modulated layers added. layers-fog: the same fogged, where each layer
// rounds its 8-bit product and 1/256 fog weight where llvmpipe does not (the blue channel, one
// colour per layer, ends 2 levels apart everywhere).
const FrameCase kFrames[] = {
    {"edges", 0, 0.0}, {"texels", 1, 0.05}, {"minify", 2, 0.05},
    {"fog", 1, 0.2},   {"layers", 3, 0.05}, {"layers-fog", 6, 1.5},
};

struct Difference {
    long covered = 0;  // pixels both cover
    long coverageMismatches = 0;
    int firstX = -1, firstY = -1;
    int maxChannel = 0;
    double meanChannel = 0;  // over the channels of covered pixels
};

Difference compare(const Image& a, const Image& b) {
    Difference d;
    double sum = 0;
    long channels = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = &a.rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
            const std::uint8_t* q = &b.rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
            const bool coveredA = p[0] | p[1] | p[2], coveredB = q[0] | q[1] | q[2];
            if (coveredA != coveredB) {
                if (d.coverageMismatches++ == 0) d.firstX = x, d.firstY = y;
                continue;
            }
            if (!coveredA) continue;
            ++d.covered;
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(p[c] - q[c]);
                d.maxChannel = std::max(d.maxChannel, diff);
                sum += diff;
                ++channels;
            }
        }
    d.meanChannel = channels ? sum / static_cast<double>(channels) : 0;
    return d;
}

class RefSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path out = fs::path(DEMO_BUILD_DIR) / "test-output" / "refscene";
        linuxDir() = out / "linux";
        wineDir() = out / "wine";
        for (const fs::path& dir : {linuxDir(), wineDir()}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        XSession x(1024, 768);
        if (!x.ready()) {
            setupError() = "no Xvfb";
            return;
        }
        const std::string display = "DISPLAY=" + x.displayName();

        ChildProcess native(REFSCENE_LINUX, {linuxDir().string()}, "", {display, "SDL_AUDIODRIVER=dummy"});
        if (const int status = native.wait(60); status != 0) {
            setupError() = "refscene (Linux) exited with " + std::to_string(status) + ": " + native.standardError();
            return;
        }

        // The prefix is made once per build tree (the slow part) and kept for later runs.
        const fs::path prefix = fs::path(DEMO_BUILD_DIR) / "test-output" / "wineprefix";
        const std::vector<std::string> wineEnv{display, "WINEPREFIX=" + prefix.string(),
                                               "WINEDLLOVERRIDES=mscoree,mshtml=", "WINEDEBUG=-all"};
        if (!fs::exists(prefix / "system.reg")) {
            ChildProcess boot("wineboot", {"-i"}, "", wineEnv);
            if (const int status = boot.wait(240); status != 0) {
                setupError() = "wineboot -i exited with " + std::to_string(status) + ": " + boot.standardError();
                stopWine(wineEnv);
                return;
            }
        }
        ChildProcess wine("wine", {REFSCENE_WINDOWS, winePath(wineDir())}, "", wineEnv);
        const int status = wine.wait(120);
        std::string wineError = wine.standardError();
        stopWine(wineEnv);  // before Xvfb goes: the server and its helpers hold the display
        if (status != 0)
            setupError() = "refscene.exe under Wine exited with " + std::to_string(status) + ": " + wineError;
    }

    static void stopWine(const std::vector<std::string>& env) {
        ChildProcess kill("wineserver", {"-k"}, "", env);
        kill.wait(30);
        ChildProcess wait("wineserver", {"-w"}, "", env);
        wait.wait(30);
    }

    static fs::path& linuxDir() {
        static fs::path dir;
        return dir;
    }
    static fs::path& wineDir() {
        static fs::path dir;
        return dir;
    }
    static std::string& setupError() {
        static std::string error;
        return error;
    }
};

TEST_F(RefSceneTest, FramesCoverTheSamePixelsWithColoursWithinBound) {
    ASSERT_EQ(setupError(), "");
    for (const FrameCase& frame : kFrames) {
        SCOPED_TRACE(frame.name);
        Image ours, wine;
        ASSERT_TRUE(readPpm((linuxDir() / (std::string(frame.name) + ".ppm")).string(), ours));
        ASSERT_TRUE(readPpm((wineDir() / (std::string(frame.name) + ".ppm")).string(), wine));
        ASSERT_EQ(ours.width, kWidth);
        ASSERT_EQ(ours.height, kHeight);
        ASSERT_EQ(wine.width, kWidth);
        ASSERT_EQ(wine.height, kHeight);
        const Difference d = compare(ours, wine);
        std::printf("%-11s coverage mismatches %ld, colour difference max %d mean %.3f\n", frame.name,
                    d.coverageMismatches, d.maxChannel, d.meanChannel);
        EXPECT_GT(d.covered, 10000) << "a frame that draws next to nothing shows nothing";
        EXPECT_EQ(d.coverageMismatches, 0) << "first at (" << d.firstX << ", " << d.firstY << ")";
        EXPECT_LE(d.maxChannel, frame.maxBound);
        EXPECT_LE(d.meanChannel, frame.meanBound);
    }
}

}  // namespace
