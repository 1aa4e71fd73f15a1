// Photo zoom and slideshow. Both scenes run on one local clock from the start of the zoom, so the
// motion carries on without a jump into the slideshow. Over the first 4 s the quad falls from
// depth 101 (beyond the fog end, black) to depth 1 while unwinding 20 radians; at depth 1 the
// 8/3 × 2 quad exactly fills the 90°, 4/3 view.
#include <bit>

#include "demo/scenes.h"
#include "demo/texture_binding.h"
#include "render/gdevice.h"

void drawPhotoScene(const SceneData& data, int sceneIndex, float musicTime, const BeatClock& beats) {
    const float localTime = musicTime - sceneStartTimes[0];

    // Fog start and end are passed as the bit patterns of the floats, as the device reads them.
    gDevice->SetRenderState(D3DRS_FOGCOLOR, 0);
    gDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    gDevice->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(5.0f));
    gDevice->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(100.0f));
    gDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);

    // Scale to the screen's aspect, turn about the view axis, push back to depth z.
    Matrix translation, rotation, scale, world;
    const float z = 10.0f * data.photoZoom.evaluate(localTime) + 1.0f;
    translation.setTranslation(0, 0, z);
    const float angle = data.photoSpin.evaluate(localTime);
    rotation.setRotation(0, 0, angle);
    scale.setScale(4.0f / 3.0f, 1, 1);
    world *= (translation * rotation) * scale;
    const D3DMATRIX worldTransform = world.toD3D();
    gDevice->SetTransform(D3DTS_WORLD, &worldTransform);

    // The zoom always shows the first photograph; the slideshow steps through the list per beat.
    // beatNumber is never negative here: the slideshow starts at 14.767 s.
    const int photo = sceneIndex == photoZoomScene ? 0 : beats.beatNumber % 8;
    bindTexture(data.textures.photoTextures[photo]);
    data.quadMesh->draw();
}
