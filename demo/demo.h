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
    // startSeconds: the music time to begin at; the device is first given the state the scenes
    // before it would have left. silentMusic: the ring is filled with silence (the clock and the
    // decoding go on as with sound).
    explicit Demo(HWND window, float startSeconds = 0.0f, bool silentMusic = false);
    // Demo teardown.
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Demo frame: clock, status line, schedule, clear, begin, projection, scene, end.
    void frame();

    // After a device Reset, which puts every device state back to its default: the fixed state
    // again, and what the scenes up to the last frame's time would have left.
    void restoreDeviceState();

    // For tests: the schedule and the data the scenes draw from.
    const Schedule& schedule() const { return schedule_; }
    const SceneData& sceneData() const { return data_; }

private:
    std::unique_ptr<MusicPlayer> player_;
    SceneData data_;
    Schedule schedule_;
    float lastTime_ = 0.0f;
};
