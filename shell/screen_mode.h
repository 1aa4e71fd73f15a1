// Switching between full screen and a window while the demo runs (Alt+Enter, F11), keeping the
// device and everything made with it.
//
// Full screen after a switch is a borderless window over the whole display (WS_POPUP) and the
// window a normal, resizable one (WS_OVERLAPPEDWINDOW); the back buffer keeps its size in both.
// On Windows the device started full screen is exclusive: the first switch Resets it to a
// windowed one (the demo's resources are all managed, so they survive; its device state does not,
// and deviceReset puts it back), and from then on the device stays windowed and Present aims at a
// 4:3 rectangle of the client area, the rest painted black. Here the window backend does both:
// the device never changes, and the picture is scaled into the window with black bars.
#pragma once

#include <functional>

#include "shell/display_device.h"

class ScreenMode {
public:
    // fullScreen: how the display device was made. windowWidth × windowHeight: the client size of
    // the window when the run switches to one before the user has sized one.
    ScreenMode(DisplayDevice& display, bool fullScreen, int windowWidth, int windowHeight,
               std::function<void()> deviceReset);
    // The cursor's display count back where the display device left it, for its teardown.
    ~ScreenMode();
    ScreenMode(const ScreenMode&) = delete;
    ScreenMode& operator=(const ScreenMode&) = delete;

    void toggle();
    bool fullScreen() const { return fullScreen_; }

    // For Present: the part of the client area to show the picture in; null for all of it.
    const RECT* presentTarget();

private:
    void toWindow();
    void toFullScreen();
    void setCursorHidden(bool hidden);

    DisplayDevice& display_;
    std::function<void()> deviceReset_;
    bool fullScreen_;
    // Only the Windows build has an exclusive mode and paints bars around its picture.
    [[maybe_unused]] bool exclusive_;  // the device is an exclusive full-screen one (made so, not yet Reset)
    bool cursorHiddenAtStart_;
    bool cursorHidden_;
    int windowWidth_;
    int windowHeight_;
    bool haveNormalRect_ = false;
    RECT normalRect_{};  // the normal window's place and size, to come back to
    [[maybe_unused]] RECT target_{};
};
