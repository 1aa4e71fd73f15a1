// What the demo builds once before its first frame and its scenes read every frame: texture
// handles, key tracks, the one quad mesh and the two projections.
//
// Texture handles are borrowed from the TextureCache (never released here) and may be null.
// Device state is not kept here: it lives in the device, is set where a scene needs it and is
// never restored, so each scene inherits what the scenes before it left.
#pragma once

#include <memory>

#include "platform/d3d9.h"
#include "render/key_tracks.h"
#include "render/matrix.h"
#include "render/mesh.h"

struct SceneTextures {
    IDirect3DTexture9* photoTextures[8] = {};
    IDirect3DTexture9* titleTexture = nullptr;
    IDirect3DTexture9* glowTexture = nullptr;
};

struct SceneData {
    SceneTextures textures;

    ScalarTrack photoZoom;    // seconds → distance term of the photo quad
    ScalarTrack photoSpin;    // seconds → radians about the view axis
    ScalarTrack tunnelDepth;  // seconds → depth term of the tunnel stack
    ScalarTrack tunnelTwist;  // seconds → twist amplitude, radians
    VectorTrack cameraKick;   // beats → view offset

    std::unique_ptr<Mesh> quadMesh;  // the square [−1, 1]² at z = 0, clockwise seen along +z
    Matrix screenProjection;         // full-screen drawing: the identity
    Matrix sceneProjection;          // rebuilt every frame: 90°, 4/3, near 1, far 1000
};
