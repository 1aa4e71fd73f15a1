// The real demo binary from the build tree, in a real X server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/x_session.h"

namespace {

const std::string buildDir = DEMO_BUILD_DIR;
const std::string demoBinary = buildDir + "/demo";

// A screen larger than the picture and of another shape, so full screen means scaled with bars.
constexpr int screenWidth = 1024;
constexpr int screenHeight = 600;

// Console output is not checked here; the demo's own sound goes to SDL's dummy driver.
const std::vector<std::string> quietAudio{"SDL_AUDIODRIVER=dummy", "DEMO_MESSAGEBOX=stderr"};

std::vector<std::string> withDisplay(const XSession& x) {
    std::vector<std::string> env = quietAudio;
    env.push_back("DISPLAY=" + x.displayName());
    return env;
}

TEST(ShellE2E, EscapeEndsTheRunWithZero) {
    XSession x(screenWidth, screenHeight);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(demoBinary, {}, buildDir, withDisplay(x));
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    ASSERT_TRUE(demo.running());
    ASSERT_TRUE(x.pressKey("Escape"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();
}

TEST(ShellE2E, CloseRequestEndsTheRunWithZero) {
    XSession x(screenWidth, screenHeight);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(demoBinary, {}, buildDir, withDisplay(x));
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    ASSERT_TRUE(x.requestClose("test"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();
}

TEST(ShellE2E, WithoutADisplayTheWindowFails) {
    ChildProcess demo(demoBinary, {}, buildDir, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(demo.wait(20), 1);
    EXPECT_NE(demo.standardError().find("CreateWindowEx failed"), std::string::npos) << demo.standardError();
}

// Full screen on a desktop of another shape: the window covers the whole screen (the server's
// patterned root shows nowhere) and the 4:3 picture is scaled to the full height with black bars.
TEST(ShellE2E, FullScreenPictureScaledWithBlackBars) {
    XSession x(screenWidth, screenHeight);
    ASSERT_TRUE(x.ready()) << "Xvfb did not start";
    ChildProcess demo(demoBinary, {}, buildDir, withDisplay(x));
    ASSERT_TRUE(x.waitForWindow("test", 20)) << demo.standardError();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int width = 0, height = 0;
    ASSERT_TRUE(x.windowSize("test", width, height));
    EXPECT_EQ(width, screenWidth);
    EXPECT_EQ(height, screenHeight);
    const Screenshot shot = x.capture();
    ASSERT_EQ(shot.width, screenWidth);
    ASSERT_EQ(shot.height, screenHeight);
    shot.savePpm("shell-fullscreen.ppm");
    const int pictureWidth = screenHeight * 4 / 3;  // 800
    const int bar = (screenWidth - pictureWidth) / 2;
    int lit = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x0 : {0, bar + pictureWidth})
            for (int dx = 0; dx < bar; ++dx) lit += shot.at(x0 + dx, y) != 0;
    EXPECT_EQ(lit, 0) << "the bars beside the picture are not black";
    ASSERT_TRUE(x.pressKey("Escape"));
    EXPECT_EQ(demo.wait(20), 0) << demo.standardError();
}

}  // namespace
