// Glow tunnel: fifteen 20 × 20 squares, 5 units apart, nearest first, flying one pass every 14 s
// from depths 116…46 to 1…−69, each twisted by the amplitude times sin(0.5·i). They add up as
// light (ONE + ONE) without writing depth, so none hides another, and black fog fades the far
// ones to nothing. Squares at or behind the viewer are left to the near-plane clip.
#include <bit>
#include <cmath>

#include "demo/scenes.h"
#include "demo/texture_binding.h"
#include "render/gdevice.h"

namespace {
constexpr int squareCount = 15;
constexpr float squareSpacing = 5.0f;
}  // namespace

void drawGlowTunnel(const SceneData& data, float musicTime, const BeatClock& beats) {
    const float localTime = musicTime - sceneStartTimes[2];

    gDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    gDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    gDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    gDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    gDevice->SetRenderState(D3DRS_FOGCOLOR, 0);
    gDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    gDevice->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(5.0f));
    gDevice->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(50.0f));
    gDevice->SetRenderState(D3DRS_FOGENABLE, TRUE);

    // The kick runs on beats since the start of the music, so it stays on the beat.
    const Vector3 kick = data.cameraKick.evaluate(beats.beatPosition);
    Matrix view;
    view.setTranslation(kick.x, kick.y, kick.z);
    const D3DMATRIX viewTransform = view.toD3D();
    gDevice->SetTransform(D3DTS_VIEW, &viewTransform);

    bindTexture(data.textures.glowTexture);

    for (int i = 0; i < squareCount; ++i) {
        Matrix translation, rotation, scale, world;
        const float depth = data.tunnelDepth.evaluate(localTime);
        translation.setTranslation(0, 0, (10.0f * depth + 1.0f) - squareSpacing * static_cast<float>(i));
        const float phase = std::sin(0.5f * static_cast<float>(i));
        rotation.setRotation(0, 0, data.tunnelTwist.evaluate(localTime) * phase);
        scale.setScale(10, 10, 1);
        world *= (translation * rotation) * scale;
        const D3DMATRIX worldTransform = world.toD3D();
        gDevice->SetTransform(D3DTS_WORLD, &worldTransform);
        data.quadMesh->draw();
    }
}
