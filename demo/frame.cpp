// The demo frame's steps in their order; see frame.h. Results of clear, begin, end and state calls
// are not looked at: there is nothing a frame could do about them.
#include "demo/frame.h"

#include <cmath>

#include "demo/scenes.h"
#include "render/gdevice.h"

namespace {

// The frame after its status line and scene switch.
void drawScheduledFrame(SceneData& data, const Schedule& schedule, float musicTime, const BeatClock& beats) {
    gDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    gDevice->BeginScene();

    data.sceneProjection = Matrix();
    data.sceneProjection.setPerspective(90.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    const D3DMATRIX projection = data.sceneProjection.toD3D();
    gDevice->SetTransform(D3DTS_PROJECTION, &projection);

    switch (schedule.sceneIndex) {
        case titleCardScene: drawTitleCard(data); break;
        case photoZoomScene:
        case photoSlideshowScene: drawPhotoScene(data, schedule.sceneIndex, musicTime, beats); break;
        default: drawGlowTunnel(data, musicTime, beats); break;
    }

    gDevice->EndScene();
}

}  // namespace

void drawDemoFrame(SceneData& data, Schedule& schedule, float musicTime, std::FILE* statusOut) {
    const BeatClock beats = beatClockAt(musicTime);
    // Printed before the switch: the line reports the clock, whatever scene it leads to.
    printStatusLine(statusOut, musicTime, beats);
    schedule.advance(musicTime);
    drawScheduledFrame(data, schedule, musicTime, beats);
}

void catchUpDeviceState(SceneData& data, float musicTime) {
    Schedule target;
    target.advance(musicTime);
    Schedule passing;
    // Each earlier scene at its own first moment: the title card at 0, scene k + 1 just after
    // sceneStartTimes[k].
    for (int scene = titleCardScene; scene < target.sceneIndex; ++scene) {
        const float time = scene == titleCardScene ? 0.0f : std::nextafter(sceneStartTimes[scene - 1], 1e9f);
        passing.advance(time);
        drawScheduledFrame(data, passing, time, beatClockAt(time));
    }
}
