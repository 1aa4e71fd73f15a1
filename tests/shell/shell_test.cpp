/*
 * Drives the shell's display device, window procedure, key state, frame loop, screen-mode
 * switching and error handler against the logging fakes, checking the exact order of backend and
 * device calls. Each fixture builds one call log shared by a FakeWindowBackend, FakeDevice and
 * FakeDirect3D. It points gFakeDirect3D at its Direct3D object so that createFakeDirect3D, passed
 * to DisplayDevice as the factory, returns it. The message queue, key latch, window class, cursor
 * count and screen-mode-switch flag belong to the process, so SetUp and several tests drain or
 * reset them first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "shell/display_device.h"
#include "shell/entry.h"
#include "shell/frame_loop.h"
#include "shell/screen_mode.h"
#include "shell/window_proc.h"
#include "tests/shell/fakes.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// While this is null the factory returns null, which ConstructionFailures uses to make Direct3D
// creation fail.
FakeDirect3D* gFakeDirect3D = nullptr;
UINT gRequestedSdkVersion = 0;
// Keeps the SDK version the shell asked for, so FullScreenDeviceParameters can check it.
IDirect3D9* createFakeDirect3D(UINT sdkVersion) {
    gRequestedSdkVersion = sdkVersion;
    return gFakeDirect3D;
}

// Drains the message queue and tells whether WM_QUIT came out of it.
bool drainForQuit() {
    // Keeps reading after WM_QUIT, so the queue is empty when it returns.
    MSG message;
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) quit |= message.message == WM_QUIT;
    return quit;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts without this variable set.
        unsetenv("DEMO_MESSAGEBOX");
        gFakeDirect3D = &direct3d;
        drainForQuit();
        // Reading a key's state clears its latched press, as KeyStateLatchesPressesUntilRead
        // shows, so the result is discarded.
        GetAsyncKeyState(VK_ESCAPE);  // forget presses from earlier tests
    }
    void TearDown() override { gFakeDirect3D = nullptr; }

    CallLog log;
    // Declaration order matters: the log must exist before the members that hold references to it,
    // and members are destroyed in reverse, so direct3d goes first and the backend unregisters
    // last.
    FakeWindowBackend backend{log};
    FakeDevice device{log};
    FakeDirect3D direct3d{log, device};
};

// Construction opens the window, hides the cursor for full screen, creates the device, clears, and
// presents once. Teardown reverses this, showing the cursor, evicting managed resources and
// releasing the device, then Direct3D, and closing the window last.
TEST_F(ShellTest, ConstructsInOrderAndTearsDownInReverse) {
    {
        DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
        EXPECT_EQ(display.device, &device);
        EXPECT_TRUE(IsWindow(display.window));
        EXPECT_THAT(log, ElementsAre("openWindow 1 640x480", "cursor hidden", "CreateDevice", "Clear 0 1 FF000000 1 0",
                                     "Present"));
        // Cleared inside the scope so that only the destructor's calls remain afterwards.
        log.clear();
    }
    EXPECT_THAT(
        log, ElementsAre("cursor shown", "EvictManagedResources", "device Release", "direct3d Release", "closeWindow"));
    // The class went with the window: registering it again succeeds.
    WNDCLASSA again{};
    again.lpfnWndProc = windowProc;
    again.lpszClassName = "d3d9";
    // Registration only succeeds if teardown unregistered the "d3d9" class. The class is removed
    // again so later tests can register it.
    EXPECT_NE(RegisterClassA(&again), 0);
    UnregisterClassA("d3d9", nullptr);
}

TEST_F(ShellTest, FullScreenDeviceParameters) {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
    const D3DPRESENT_PARAMETERS& p = direct3d.lastParameters;
    // Checks the SDK version passed to the factory and every present parameter the shell sets for
    // full screen.
    EXPECT_EQ(gRequestedSdkVersion, 31u);
    EXPECT_EQ(direct3d.lastAdapter, 0u);
    EXPECT_EQ(direct3d.lastType, D3DDEVTYPE_HAL);
    EXPECT_EQ(direct3d.lastFocus, display.window);
    EXPECT_EQ(direct3d.lastFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(p.BackBufferWidth, 640u);
    EXPECT_EQ(p.BackBufferHeight, 480u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, nullptr);
    EXPECT_EQ(p.Windowed, FALSE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
}

// In windowed mode the back-buffer format comes from GetAdapterDisplayMode, which reports
// X8R8G8B8, not from the A8R8G8B8 argument. The log also shows no cursor call.
TEST_F(ShellTest, WindowedModeTakesTheDisplayFormatAndKeepsTheCursor) {
    DisplayDevice display("test", 320, 200, D3DFMT_A8R8G8B8, false, createFakeDirect3D);
    EXPECT_EQ(direct3d.lastParameters.Windowed, TRUE);
    EXPECT_EQ(direct3d.lastParameters.BackBufferFormat, D3DFMT_X8R8G8B8);  // the display mode's
    EXPECT_THAT(log, ElementsAre("openWindow 0 320x200", "GetAdapterDisplayMode", "CreateDevice",
                                 "Clear 0 1 FF000000 1 0", "Present"));
}

// Each failing step throws its text; what was made before stays, not torn down.
TEST_F(ShellTest, ConstructionFailures) {
    // Each case pairs the expected thrown text with an arrange step that breaks one stage. The
    // display-mode case runs windowed, because only windowed construction calls
    // GetAdapterDisplayMode.
    struct Case {
        const char* text;
        bool fullScreen;
        void (*arrange)(FakeWindowBackend&, FakeDirect3D&);
    };
    const Case cases[] = {
        {"CreateWindowEx failed", true, [](FakeWindowBackend& b, FakeDirect3D&) { b.hasDisplay = false; }},
        {"Direct3DCreate9() failed", true, [](FakeWindowBackend&, FakeDirect3D&) { gFakeDirect3D = nullptr; }},
        {"GetAdapterDisplayMode() failed", false,
         [](FakeWindowBackend&, FakeDirect3D& d) { d.displayModeResult = E_FAIL; }},
        {"CreateDevice() failed", true, [](FakeWindowBackend&, FakeDirect3D& d) { d.createDeviceResult = E_FAIL; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets fresh objects, so one case's arrangement cannot carry over into the next.
        CallLog caseLog;
        FakeWindowBackend caseBackend{caseLog};
        FakeDevice caseDevice{caseLog};
        FakeDirect3D caseDirect3D{caseLog, caseDevice};
        // Set before arrange, because the Direct3D case clears it again.
        gFakeDirect3D = &caseDirect3D;
        c.arrange(caseBackend, caseDirect3D);
        const char* thrown = nullptr;
        // DisplayDevice reports failure by throwing a C string, which is caught to compare its
        // text.
        try {
            DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, c.fullScreen, createFakeDirect3D);
        } catch (const char* text) {
            thrown = text;
        }
        ASSERT_NE(thrown, nullptr);
        EXPECT_STREQ(thrown, c.text);
        // The log must contain no teardown call, because construction that throws leaves what it
        // made in place.
        for (const std::string& entry : caseLog) {
            EXPECT_NE(entry, "closeWindow");
            EXPECT_NE(entry, "direct3d Release");
        }
        // The process would end here; the test cleans up what it left.
        if (HWND left = caseBackend.openedWindow()) DestroyWindow(left);
        UnregisterClassA("d3d9", nullptr);
    }
}

TEST_F(ShellTest, CloseRequestPostsQuitAndDestroysNothing) {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
    // WM_CLOSE answers 0 and posts WM_QUIT, but the window itself survives.
    EXPECT_EQ(windowProc(display.window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(display.window));
    EXPECT_TRUE(drainForQuit());
}

TEST_F(ShellTest, ScreenSaverRequestsSwallowedOnlyOnTheExactValue) {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
    log.clear();
    // The exact screen-saver and monitor-power commands are swallowed with no backend call.
    EXPECT_EQ(windowProc(display.window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(windowProc(display.window, WM_SYSCOMMAND, SC_MONITORPOWER, 0), 0);
    EXPECT_TRUE(log.empty());
    // Extra bits in the low four: passed on to the default handling.
    windowProc(display.window, WM_SYSCOMMAND, SC_SCREENSAVE | 2, 0);
    windowProc(display.window, WM_SYSCOMMAND, SC_MONITORPOWER | 1, 0);
    EXPECT_THAT(log, ElementsAre("allowScreenSaver", "allowScreenSaver"));
}

TEST_F(ShellTest, KeyStateLatchesPressesUntilRead) {
    // A press and release before any query still reads as 1: the press stays latched until a query
    // consumes it.
    platform::noteKey(VK_ESCAPE, true);
    platform::noteKey(VK_ESCAPE, false);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);  // pressed since the last query, not down now
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    platform::noteKey(VK_ESCAPE, true);
    // The result is a SHORT, so it is masked to compare as an unsigned 16-bit value: 0x8001 means
    // down now and pressed since the last query.
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE) & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE) & 0xFFFF, 0x8000);  // still held, no new press
    platform::noteKey(VK_ESCAPE, false);
    EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
    // Key codes outside 0..255 read as 0.
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(ShellTest, EscapePressedDuringLoadingEndsAfterTheFirstFrame) {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
    // The press and release are delivered by pumpEvents inside the loop, and the latched press
    // ends the loop after the first frame.
    backend.pendingKeys = {{VK_ESCAPE, true}, {VK_ESCAPE, false}};
    int frames = 0;
    runFrameLoop(display.device, [&] { ++frames; });
    EXPECT_EQ(frames, 1);
}

TEST_F(ShellTest, CloseRequestEndsTheLoopAfterTheCurrentFrame) {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
    int frames = 0;
    log.clear();
    runFrameLoop(display.device, [&] {
        // Set during frame 3, the close is posted by the next pump, after that frame has been
        // presented.
        if (++frames == 3) backend.pendingClose = true;
    });
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(IsWindow(display.window));  // teardown destroys it, not the close request
    int presents = 0;
    for (const std::string& entry : log) presents += entry == "Present";
    EXPECT_EQ(presents, 3);  // the frame in progress was presented
}

TEST_F(ShellTest, LostDeviceIsFatalOtherPresentFailuresAreNot) {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
    int frames = 0;
    // E_FAIL from Present does not stop the loop; D3DERR_DEVICELOST from frame 2 ends it by
    // throwing "lost device".
    device.presentResult = E_FAIL;
    const char* thrown = nullptr;
    try {
        runFrameLoop(display.device, [&] {
            if (++frames == 2) device.presentResult = D3DERR_DEVICELOST;
        });
    } catch (const char* text) {
        thrown = text;
    }
    EXPECT_EQ(frames, 2);
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "lost device");
}

// runGuarded unwinds the stack before showing any box, as the Recorder's line logged first shows.
// A C string is shown as is, a std::exception by its message, and anything else as "unknown
// internal error". It returns 1 after an exception, and 0 with no log when the body returns
// normally.
TEST_F(ShellTest, HandlerShowsTheTextAfterUnwindingAndGivesOne) {
    struct Recorder {
        CallLog& log;
        ~Recorder() { log.push_back("unwound"); }
    };
    struct Case {
        void (*body)();
        const char* shown;
    };
    const Case cases[] = {
        {[] { throw "lost device"; }, "lost device"},
        {[] { throw std::length_error("vector too long"); }, "vector too long"},
        {[] { throw 42; }, "unknown internal error"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(runGuarded([&] {
                      Recorder recorder{log};
                      c.body();
                  }),
                  1);
        // Box with no caption of its own: the backend gets the default one.
        EXPECT_THAT(log, ElementsAre("unwound", std::string("messageBox ") + c.shown + " | Error"));
    }
    log.clear();
    EXPECT_EQ(runGuarded([] {}), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ShellTest, MessageBoxAlsoWritesTheTextToStandardError) {
    ::testing::internal::CaptureStderr();
    // A box with a null caption still writes its text and a newline to standard error.
    MessageBoxA(nullptr, "CreateDevice() failed", nullptr, MB_OK);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("CreateDevice() failed\n"));
}

}  // namespace

namespace {

// lParam of a key message: the flags go in its high word.
LPARAM keyFlags(WORD flags) { return static_cast<LPARAM>(static_cast<DWORD>(flags) << 16); }

// A switch is asked for only by a first press: Alt+Enter as WM_SYSKEYDOWN with the Alt flag, or
// F11 on either key-down message; repeats and other keys do nothing. takeScreenModeSwitch returns
// the request and clears it, so a second call answers false.
TEST_F(ShellTest, AltEnterAndF11AskForAScreenModeSwitchOncePerPress) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        WORD flags;
        bool switches;
    };
    const Case cases[] = {
        {"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN, KF_ALTDOWN, true},
        {"Alt+Enter held (repeat)", WM_SYSKEYDOWN, VK_RETURN, KF_ALTDOWN | KF_REPEAT, false},
        {"Enter alone", WM_KEYDOWN, VK_RETURN, 0, false},
        {"system Enter without Alt (F10 menu)", WM_SYSKEYDOWN, VK_RETURN, 0, false},
        {"F11", WM_KEYDOWN, VK_F11, 0, true},
        {"Alt+F11", WM_SYSKEYDOWN, VK_F11, KF_ALTDOWN, true},
        {"F11 held (repeat)", WM_KEYDOWN, VK_F11, KF_REPEAT, false},
        {"F11 released", WM_KEYUP, VK_F11, 0, false},
        {"Space", WM_KEYDOWN, VK_SPACE, 0, false},
    };
    // Clears any request left over from earlier tests.
    takeScreenModeSwitch();
    for (const Case& c : cases) {
        // A null window suffices here, because handling these keys needs no window.
        windowProc(nullptr, c.message, c.key, keyFlags(c.flags));
        EXPECT_EQ(takeScreenModeSwitch(), c.switches) << c.name;
        EXPECT_FALSE(takeScreenModeSwitch()) << c.name << ": asked once, taken once";
    }
}

TEST_F(ShellTest, ResizableWindowKeepsTheBackBufferSize) {
    // The window opens at 1280x960 and is made resizable, while the back buffer keeps the 640x480
    // the device asked for.
    const ResizableWindow window{1280, 960};
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, false, createFakeDirect3D, &window);
    const D3DPRESENT_PARAMETERS& p = direct3d.lastParameters;
    EXPECT_EQ(p.BackBufferWidth, 640u);
    EXPECT_EQ(p.BackBufferHeight, 480u);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_COPY);  // Present may aim at the 4:3 part of the window
    EXPECT_EQ(GetWindowLongPtrA(display.window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, LONG_PTR(WS_OVERLAPPEDWINDOW));
    EXPECT_THAT(log, ElementsAre("openWindow 0 1280x960", "setResizable 1", "GetAdapterDisplayMode", "CreateDevice",
                                 "Clear 0 1 FF000000 1 0", "Present"));
}

// Full screen to a window and back, twice, on the one device: no device call at all, the window
// restyled, the cursor shown in the window and hidden again, and the window's size kept.
TEST_F(ShellTest, ScreenModeSwitchesKeepTheDevice) {
    // The cursor's display count is the process's: bring it to 0 (shown), where a new program starts.
    while (ShowCursor(FALSE) >= 0) {
    }
    // ShowCursor returns the new display count, so the first loop drives it below 0 and this one
    // raises it to exactly 0.
    while (ShowCursor(TRUE) < 0) {
    }
    log.clear();
    {
        DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
        int resets = 0;
        {
            // Starts full screen with a 1280x960 window size and a reset callback. Full screen
            // presents to no particular target.
            ScreenMode screen(display, true, 1280, 960, [&resets] { ++resets; });
            EXPECT_EQ(screen.presentTarget(), nullptr);
            log.clear();
            // Going to a window runs setFullScreen 0, setResizable 1, a resize to the remembered
            // size, and shows the cursor; the style gains a thick frame and loses the popup style.
            screen.toggle();
            EXPECT_FALSE(screen.fullScreen());
            EXPECT_EQ(GetWindowLongPtrA(display.window, GWL_STYLE) & (WS_POPUP | WS_THICKFRAME), LONG_PTR(WS_THICKFRAME));
            EXPECT_THAT(log, ElementsAre("setFullScreen 0", "setResizable 1", "resizeWindow 1280x960", "cursor shown"));
            // Going back to full screen keeps these bounds, so the next windowed switch resizes to
            // 1000x500 instead of 1280x960.
            backend.windowWidth = 1000;  // the user sizes the window
            backend.windowHeight = 500;
            log.clear();
            screen.toggle();
            EXPECT_TRUE(screen.fullScreen());
            EXPECT_EQ(GetWindowLongPtrA(display.window, GWL_STYLE) & WS_POPUP, LONG_PTR(WS_POPUP));
            EXPECT_THAT(log, ElementsAre("setFullScreen 1", "cursor hidden"));
            log.clear();
            screen.toggle();
            EXPECT_THAT(log, ElementsAre("setFullScreen 0", "setResizable 1", "resizeWindow 1000x500", "cursor shown"));
            log.clear();
        }
        // Leaving: the cursor count back to full screen's, for the display device's teardown.
        EXPECT_THAT(log, ElementsAre("cursor hidden"));
        EXPECT_EQ(resets, 0) << "the stand-in's device needs no Reset";
        log.clear();
    }
    // The display device's teardown is the same as in the first test, because the cursor count was
    // handed back in the full-screen state.
    EXPECT_THAT(log, ElementsAre("cursor shown", "EvictManagedResources", "device Release", "direct3d Release",
                                 "closeWindow"));
}

// The frame loop carries out a switch asked for by a key between frames, and goes on drawing.
TEST_F(ShellTest, FrameLoopSwitchesBetweenFrames) {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true, createFakeDirect3D);
    takeScreenModeSwitch();
    int frames = 0;
    std::vector<int> switchedAfterFrame;
    FrameLoopHooks hooks;
    // afterMessages runs once the pending messages are handled each frame, so a key posted during
    // frame N is taken before frame N+1. This records switches after frames 2 and 4, and the
    // WM_CLOSE posted in frame 6 ends the loop after that frame.
    hooks.afterMessages = [&] {
        if (takeScreenModeSwitch()) switchedAfterFrame.push_back(frames);
    };
    runFrameLoop(
        &device,
        [&] {
            ++frames;
            if (frames == 2) PostMessageA(display.window, WM_SYSKEYDOWN, VK_RETURN, keyFlags(KF_ALTDOWN));
            if (frames == 4) PostMessageA(display.window, WM_KEYDOWN, VK_F11, 0);
            if (frames == 6) PostMessageA(display.window, WM_CLOSE, 0, 0);
        },
        hooks);
    EXPECT_EQ(frames, 6);
    EXPECT_THAT(switchedAfterFrame, ElementsAre(2, 4));
}

}  // namespace
