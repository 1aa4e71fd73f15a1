// The demo's schedule against the music clock: which scene is drawn, and the beat count the scenes
// animate by. Times are music seconds (MusicPlayer::time); one beat is 60/130 s.
//
// Scene k + 1 begins on the first frame whose time is strictly greater than sceneStartTimes[k].
// The index only moves forward, by as many steps as one frame's time has passed (a long stall
// can go from the title card straight to the tunnel), and stays at the tunnel once there.
#pragma once

#include <cstdio>

enum SceneIndex : int { titleCardScene = 0, photoZoomScene = 1, photoSlideshowScene = 2, glowTunnelScene = 3 };

inline constexpr float sceneStartTimes[3] = {10.767f, 14.767f, 48.0f};
inline constexpr float beatsPerSecond = 2.1666667f;  // 130 / 60 in single precision

struct BeatClock {
    float beatPosition;  // music time in beats
    int beatNumber;      // beatPosition truncated toward zero
};

BeatClock beatClockAt(float musicTime);

struct Schedule {
    int sceneIndex = titleCardScene;

    void advance(float musicTime);
};

// "%f %i %f    \r": time, beat number, beat position; no line feed, so each frame's line
// overwrites the last one. Flushed, since nothing else would push a line without a line feed out.
void printStatusLine(std::FILE* out, float musicTime, const BeatClock& beats);
