// One demo frame, given the music time read for it: status line, schedule, clear, begin, the
// perspective projection, the current scene, end. Present is the entry point's.
//
// Separate from the clock so that a test can draw any frame at a music time of its choosing.
#pragma once

#include <cstdio>

#include "demo/scene_data.h"
#include "demo/schedule.h"

void drawDemoFrame(SceneData& data, Schedule& schedule, float musicTime, std::FILE* statusOut);
