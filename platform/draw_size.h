// The size the software device really draws at, chosen by the program (its --size option) before
// the device is made. The program's device keeps the size it asked for: back buffer, viewport and
// every coordinate it sends stay in those units, and the device scales what it draws to this size.
#pragma once

namespace platform {

struct DrawSize {
    int width = 0;  // 0 × 0: the back buffer's own size (the default)
    int height = 0;
    bool native = false;  // follow the window's or screen's drawable size instead
};

void setDrawSize(const DrawSize& size);
DrawSize drawSize();

}  // namespace platform
