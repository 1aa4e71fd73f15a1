// The demo's options, with the real binary: window mode and its 4:3 bars, the full-screen switch
// by Alt+Enter and F11, starting in the tunnel, drawing at the screen's own size, and the answers
// to bad options, --help and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/demo_watch.h"
#include "tests/e2e/x_session.h"

namespace {

const std::string buildDir = DEMO_BUILD_DIR;
const std::string demoBinary = buildDir + "/demo";

std::vector<std::string> inDisplay(const XSession& x) {
    return {"DISPLAY=" + x.displayName(), "SDL_AUDIODRIVER=dummy", "DEMO_MESSAGEBOX=stderr"};
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Waits until the demo has drawn `frames` more frames (one status line each); false on timeout.
bool waitForFrames(ChildProcess& demo, int frames) {
    const auto lines = [&demo] {
        const std::string out = demo.standardOutput();
        return std::count(out.begin(), out.end(), '\r');
    };
    const auto target = lines() + frames;
    for (int i = 0; i < 600 && demo.running(); ++i) {
        if (lines() >= target) return true;
        pause(50);
    }
    return false;
}

// Waits until the window has this size (a switch takes effect a frame or two after the key).
bool waitForWindowSize(XSession& x, int width, int height, int& gotWidth, int& gotHeight) {
    for (int i = 0; i < 100; ++i) {
        if (x.windowSize("test", gotWidth, gotHeight) && gotWidth == width && gotHeight == height) return true;
        pause(50);
    }
    return false;
}

bool black(std::uint32_t pixel) { return (pixel & 0xFFFFFF) == 0; }

// Pixels in the rectangle that are not black.
long litPixels(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    long lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) lit += !black(shot.at(x, y));
    return lit;
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class OptionAnswers : public ::testing::TestWithParam<CommandCase> {};

// No display is needed: each case ends before a window would be made.
TEST_P(OptionAnswers, ExitCodeAndMessage) {
    const CommandCase& c = GetParam();
    ChildProcess demo(demoBinary, c.arguments, buildDir, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(demo.wait(20), c.exitCode) << demo.standardError();
    EXPECT_NE(demo.standardOutput().find(c.out), std::string::npos) << demo.standardOutput();
    EXPECT_NE(demo.standardError().find(c.err), std::string::npos) << demo.standardError();
    if (c.exitCode == 2) {
        // One line naming the value, then the usage line; nothing on standard output.
        const std::string err = demo.standardError();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_NE(err.find("\nusage: demo [--window [WxH]]"), std::string::npos) << err;
        EXPECT_EQ(demo.standardOutput(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionAnswers,
    ::testing::Values(
        CommandCase{"unknown", {"--fast"}, 2, "", "demo: unknown option: '--fast'"},
        CommandCase{"stray", {"now"}, 2, "", "demo: unexpected argument: 'now'"},
        CommandCase{"start_word", {"--start", "later"}, 2, "", "demo: bad value for --start: 'later'"},
        CommandCase{"start_negative", {"--start=-1"}, 2, "", "demo: bad value for --start: '-1'"},
        CommandCase{"start_missing", {"--start"}, 2, "", "demo: --start needs a value"},
        CommandCase{"size_zero", {"--size", "0x480"}, 2, "", "demo: bad value for --size: '0x480'"},
        CommandCase{"window_word", {"--window", "wide"}, 2, "", "demo: bad value for --window: 'wide'"},
        CommandCase{"mute_value", {"--mute=no"}, 2, "", "demo: --mute takes no value"},
        CommandCase{"help", {"--help"}, 0, "usage: demo [--window [WxH]] [--size WxH|native] [--start SECONDS]", ""},
        CommandCase{"help_explains", {"--help"}, 0, "--start SECONDS    begin at this time of the music", ""},
        CommandCase{"version", {"--version"}, 0, "tolvane " DEMO_VERSION "\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A normal window of the asked size; resized to another shape, the picture keeps 4:3 with black
// bars (the title card, a bright picture, fills the rest).
TEST(OptionsE2E, WindowKeepsTheAspectWithBlackBars) {
    XSession x(1600, 1200);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(demoBinary, {"--window", "--mute"}, buildDir, inDisplay(x));
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    int width = 0, height = 0;
    EXPECT_TRUE(waitForWindowSize(x, 1280, 960, width, height)) << width << "x" << height;
    ASSERT_GE(waitForMusicTime(demo, 1.0), 1.0) << demo.standardError();

    // Wider than 4:3: bars left and right.
    ASSERT_TRUE(x.resizeWindow("test", 1200, 600));
    EXPECT_TRUE(waitForWindowSize(x, 1200, 600, width, height)) << width << "x" << height;
    ASSERT_TRUE(waitForFrames(demo, 3)) << "the demo stopped drawing";
    int left = 0, top = 0;
    ASSERT_TRUE(x.windowGeometry("test", left, top, width, height));
    Screenshot shot = x.capture();
    shot.savePpm("options-window-wide.ppm");
    const int bar = (1200 - 600 * 4 / 3) / 2;  // 200
    EXPECT_EQ(litPixels(shot, left, top, left + bar - 1, top + 600), 0) << "left bar";
    EXPECT_EQ(litPixels(shot, left + 1200 - bar + 1, top, left + 1200, top + 600), 0) << "right bar";
    EXPECT_GT(litPixels(shot, left + bar + 2, top, left + 1200 - bar - 2, top + 600), 800L * 600 * 9 / 10)
        << "the picture between the bars";

    // Taller than 4:3: bars above and below.
    ASSERT_TRUE(x.resizeWindow("test", 600, 900));
    EXPECT_TRUE(waitForWindowSize(x, 600, 900, width, height)) << width << "x" << height;
    ASSERT_TRUE(waitForFrames(demo, 3)) << "the demo stopped drawing";
    ASSERT_TRUE(x.windowGeometry("test", left, top, width, height));
    shot = x.capture();
    shot.savePpm("options-window-tall.ppm");
    const int band = (900 - 600 * 3 / 4) / 2;  // 225
    EXPECT_EQ(litPixels(shot, left, top, left + 600, top + band - 1), 0) << "top bar";
    EXPECT_EQ(litPixels(shot, left, top + 900 - band + 1, left + 600, top + 900), 0) << "bottom bar";
    EXPECT_GT(litPixels(shot, left, top + band + 2, left + 600, top + 900 - band - 2), 600L * 450 * 9 / 10);

    ASSERT_TRUE(x.pressKey("Escape"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();
}

// Alt+Enter and F11 switch both ways, from full screen and from a window, and the demo goes on
// drawing through every switch on the one device (a lost device would end it with 1).
struct SwitchCase {
    const char* name;
    std::vector<std::string> arguments;
    bool startsFullScreen;
};
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }
class ScreenSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ScreenSwitch, BothKeysBothWays) {
    constexpr int screenWidth = 1920, screenHeight = 1080;
    XSession x(screenWidth, screenHeight);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(demoBinary, GetParam().arguments, buildDir, inDisplay(x));
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    ASSERT_GE(waitForMusicTime(demo, 0.5), 0.5) << demo.standardError();
    bool fullScreen = GetParam().startsFullScreen;
    int width = 0, height = 0;
    for (const char* key : {"alt+Return", "alt+Return", "F11", "F11", "alt+Return", "F11"}) {
        ASSERT_TRUE(x.pressKey(key));
        fullScreen = !fullScreen;
        const int expectedWidth = fullScreen ? screenWidth : 1280;
        const int expectedHeight = fullScreen ? screenHeight : 960;
        EXPECT_TRUE(waitForWindowSize(x, expectedWidth, expectedHeight, width, height))
            << key << " to " << (fullScreen ? "full screen" : "a window") << ": " << width << "x" << height;
        // Still drawing: the clock on the console moves on.
        const double before = musicTime(demo.standardOutput());
        EXPECT_GT(waitForMusicTime(demo, before + 0.3, 20), before + 0.29) << key << ": " << demo.standardError();
        ASSERT_TRUE(demo.running()) << demo.standardError();
    }
    // One more switch to full screen where needed: the picture 1440 wide in the middle, black bars
    // at the sides.
    if (!fullScreen) {
        ASSERT_TRUE(x.pressKey("F11"));
        EXPECT_TRUE(waitForWindowSize(x, screenWidth, screenHeight, width, height)) << width << "x" << height;
    }
    ASSERT_TRUE(waitForFrames(demo, 3)) << "the demo stopped drawing";
    const Screenshot shot = x.capture();
    shot.savePpm(std::string("options-switch-") + GetParam().name + ".ppm");
    EXPECT_EQ(litPixels(shot, 0, 0, 238, screenHeight), 0);
    EXPECT_EQ(litPixels(shot, screenWidth - 238, 0, screenWidth, screenHeight), 0);
    EXPECT_GT(litPixels(shot, 242, 0, screenWidth - 242, screenHeight), 1436L * 1080 * 9 / 10);
    ASSERT_TRUE(x.pressKey("Escape"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenSwitch,
                         ::testing::Values(SwitchCase{"from_full_screen", {"--mute"}, true},
                                           SwitchCase{"from_window", {"--window", "--mute"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --start 50 is in the tunnel (it begins at 48 s): the clock starts there, and the screen shows
// blue light on black from the first frames.
TEST(OptionsE2E, StartInTheTunnel) {
    XSession x(800, 600);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(demoBinary, {"--start", "50", "--mute"}, buildDir, inDisplay(x));
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    const double t = waitForMusicTime(demo, 50.0);
    ASSERT_GE(t, 50.0) << demo.standardError();
    EXPECT_LT(t, 51.0) << "the clock starts at 50";
    ASSERT_TRUE(waitForFrames(demo, 2)) << "the demo stopped drawing";
    const Screenshot shot = x.capture();
    shot.savePpm("options-start-50.ppm");
    double red = 0, blue = 0;
    long darkCount = 0;
    for (std::uint32_t p : shot.pixels) {
        red += p >> 16 & 255, blue += p & 255;
        darkCount += (p >> 16 & 255) < 24 && (p >> 8 & 255) < 24 && (p & 255) < 24;
    }
    EXPECT_GT(blue, red * 1.2) << "not the tunnel's blue light";
    const double darkShare = double(darkCount) / double(shot.pixels.size());
    EXPECT_GT(darkShare, 0.1);
    // At 50 s the squares are still far and small: a few per cent of the screen is lit.
    EXPECT_LT(darkShare, 0.99) << "a black screen: the tunnel is not lit";
    // No time before 50 on the console but the 0 of the frames before playback began.
    const std::string console = demo.standardOutput();
    for (size_t start = 0, end; (end = console.find('\r', start)) != std::string::npos; start = end + 1) {
        const double lineTime = std::atof(console.substr(start, end - start).c_str());
        EXPECT_TRUE(lineTime == 0 || lineTime >= 50.0) << lineTime;
    }
    ASSERT_TRUE(x.pressKey("Escape"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();
}

// How sharp the photograph's edges against the black around it are, over every row: the mean of
// the first lit pixel's brightness over the brightest of the two after it (0 when no edge is
// seen). Drawn at the screen's size the first pixel is already about as bright as the photograph
// there; 640 × 480 scaled up 2.25 times spreads the step, and the first pixel is much darker.
double meanEdgeStep(const Screenshot& shot) {
    const auto luminance = [&](int px, int py) {
        const std::uint32_t p = shot.at(px, py);
        return (int(p >> 16 & 255) * 3 + int(p >> 8 & 255) * 6 + int(p & 255)) / 10;
    };
    long edges = 0;
    double sum = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x0 = 1; x0 + 3 < shot.width; ++x0) {
            if (luminance(x0 - 1, y) > 2 || luminance(x0, y) <= 2) continue;
            const int next = std::max(luminance(x0 + 1, y), luminance(x0 + 2, y));
            if (next < 24) continue;  // noise, or fogged nearly black
            ++edges;
            sum += std::min(1.0, double(luminance(x0, y)) / next);
        }
    return edges ? sum / double(edges) : 0;
}

// --size native on a 1920 × 1080 screen draws at the screen's size: the flying photograph's
// edges against the black are sharp. Drawing at the screen's size is the software device's part.
TEST(OptionsE2E, NativeSizeDrawsSharpEdges) {
    XSession x(1920, 1080);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(demoBinary, {"--size", "native", "--start", "13.3", "--mute"}, buildDir, inDisplay(x));
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    ASSERT_GE(waitForMusicTime(demo, 13.35), 13.35) << demo.standardError();
    ASSERT_TRUE(waitForFrames(demo, 1)) << "the demo stopped drawing";
    // Screens until the photograph comes to rest filling the screen at 14.767 s.
    std::vector<double> steps;
    while (musicTime(demo.standardOutput()) < 14.6 && demo.running()) {
        const Screenshot shot = x.capture();
        if (musicTime(demo.standardOutput()) >= 14.7) break;  // taken too late to count
        const double step = meanEdgeStep(shot);
        if (step > 0) steps.push_back(step);
        if (steps.size() == 1) shot.savePpm("options-native.ppm");
    }
    ASSERT_FALSE(steps.empty()) << "too slow: no screen with the photograph before it filled the screen";
    std::sort(steps.begin(), steps.end());
    // Measured: about 0.95 when the picture is drawn at the screen's size, 0.25 when scaled up.
    EXPECT_GT(steps[steps.size() / 2], 0.7)
        << "soft edges (median of " << steps.size() << " screens): drawn at 640 x 480 and scaled up";
    ASSERT_TRUE(x.pressKey("Escape"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();
}

}  // namespace
