// The three scene routines. Each is called by the demo frame between BeginScene and EndScene,
// after the frame has set the perspective projection; each sets the state it needs and draws
// quadMesh, leaving its state behind for the next frame and the next scene.
#pragma once

#include "demo/scene_data.h"
#include "demo/schedule.h"

// Scene 0: "noe_kult.png" stretched over the whole screen, unlit and unfogged.
void drawTitleCard(const SceneData& data);
// Scenes 1 and 2: the photograph flying in out of black fog, then changing on every beat.
void drawPhotoScene(const SceneData& data, int sceneIndex, float musicTime, const BeatClock& beats);
// Scene 3: fifteen additive glowing squares flying through fog, the view jolted on every beat.
void drawGlowTunnel(const SceneData& data, float musicTime, const BeatClock& beats);
