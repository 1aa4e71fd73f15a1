// The demo as the entry point drives it: set-up in the constructor, one call per frame, teardown
// in the destructor (so a fatal error unwinding the entry point tears it down the same way).
#pragma once

#include "platform/win32.h"

class Demo {
public:
    // Demo set-up: music, textures, key tracks, the quad mesh, fixed device state; starts the music.
    explicit Demo(HWND window);
    // Demo teardown.
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Demo frame: clock, status line, schedule, clear, begin, projection, scene, end.
    void frame();
};
