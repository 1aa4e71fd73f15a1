#include "shell/entry.h"

#include <exception>

#include "demo/demo.h"
#include "shell/display_device.h"
#include "shell/frame_loop.h"
#include "render/gdevice.h"

namespace {

int reportFatal(const char* text) {
    MessageBoxA(nullptr, text, nullptr, MB_OK);
    return 1;
}

void run() {
    DisplayDevice display("test", 640, 480, D3DFMT_X8R8G8B8, true);
    gDevice = display.device;
    Demo demo(display.window);
    runFrameLoop(display.device, [&demo] { demo.frame(); });
    // Teardown: the demo first, then the display device, as the locals unwind.
}

}  // namespace

int runGuarded(const std::function<void()>& body) {
    try {
        body();
        return 0;
    } catch (const char* text) {
        return reportFatal(text);
    } catch (const std::exception& error) {
        return reportFatal(error.what());
    } catch (...) {
        return reportFatal("unknown internal error");
    }
}

int runDemo() { return runGuarded(run); }
