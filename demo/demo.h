// The demo as the entry point drives it: set-up in the constructor, one call per frame, teardown
// in the destructor (so a fatal error unwinding the entry point tears it down the same way).
// Everything goes through gDevice, which must be set before the constructor runs.
#pragma once

#include <memory>

#include "demo/scene_data.h"
#include "demo/schedule.h"
#include "platform/win32.h"

class MusicPlayer;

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

    // For tests: the schedule and the data the scenes draw from.
    const Schedule& schedule() const { return schedule_; }
    const SceneData& sceneData() const { return data_; }

private:
    std::unique_ptr<MusicPlayer> player_;
    SceneData data_;
    Schedule schedule_;
};
