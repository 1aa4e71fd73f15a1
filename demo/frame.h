// One demo frame, given the music time read for it: status line, schedule, clear, begin, the
// perspective projection, the current scene, end. Present is the entry point's.
//
// Separate from the clock so that a test can draw any frame at a music time of its choosing.
#pragma once

#include <cstdio>

#include "demo/scene_data.h"
#include "demo/schedule.h"

void drawDemoFrame(SceneData& data, Schedule& schedule, float musicTime, std::FILE* statusOut);

// Scenes leave their device state to the scenes after them (the title card's lighting switch
// above all), so a run that begins at musicTime, or a device that lost its state, first gets the
// state a play from the start would have left: every scene that begins before the one showing at
// musicTime is drawn once, in order (the next frame clears what they drew). Nothing is printed;
// at a time within the title card nothing is drawn.
void catchUpDeviceState(SceneData& data, float musicTime);
