/*
 * Runs the demo inside one fatal-error handler. run builds the display device and publishes its
 * device through gDevice. It then builds the demo and the screen mode, and gives the frame loop
 * hooks that take the present target and full-screen switches from the screen mode. Anything
 * thrown becomes a message box and exit code 1.
 */
#include "shell/entry.h"

#include <exception>

#include "demo/demo.h"
#include "render/gdevice.h"
#include "shell/display_device.h"
#include "shell/frame_loop.h"
#include "shell/screen_mode.h"
#include "shell/window_proc.h"

#ifndef _WIN32
#include "platform/draw_size.h"
#include "platform/sound/sound_control.h"
#endif

namespace {

int reportFatal(const char* text) {
    MessageBoxA(nullptr, text, nullptr, MB_OK);
    return 1;
}

void run(const DemoOptions& options) {
    const ResizableWindow window{options.windowSize.width, options.windowSize.height};
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, !options.windowed, Direct3DCreate9,
                          options.windowed ? &window : nullptr);
    // Set before the demo is built, so device calls made through gDevice during its construction
    // reach this device.
    gDevice = display.device;
    Demo demo(display.window, options.startSeconds, options.mute);
    ScreenMode screen(display, !options.windowed, window.clientWidth, window.clientHeight,
                      [&demo] { demo.restoreDeviceState(); });
    FrameLoopHooks hooks;
    hooks.presentTarget = [&screen] { return screen.presentTarget(); };
    hooks.afterMessages = [&screen] {
        if (takeScreenModeSwitch()) screen.toggle();
    };
    runFrameLoop(display.device, [&demo] { demo.frame(); }, hooks);
    // Teardown: the screen mode's cursor, the demo, then the display device, as the locals unwind.
}

}  // namespace

int runGuarded(const std::function<void()>& body) {
    try {
        body();
        return 0;
    } catch (const char* text) {
        // Thrown C-string messages, such as the renderer's and the shell's, are shown as they are.
        return reportFatal(text);
    } catch (const std::exception& error) {
        return reportFatal(error.what());
    } catch (...) {
        return reportFatal("unknown internal error");
    }
}

int runDemo(const DemoOptions& options) {
    return runGuarded([&options] { run(options); });
}

void applyPlatformOptions(const DemoOptions& options) {
#ifdef _WIN32
    (void)options;
#else
    // Without --size no draw size is set here.
    if (options.drawSizeChosen) {
        platform::DrawSize size;
        size.width = options.drawSize.width;
        size.height = options.drawSize.height;
        size.native = options.drawNative;
        platform::setDrawSize(size);
    }
    if (options.mute) platform::sound::chooseBackend(platform::sound::BackendChoice::silent);
#endif
}
