// The steps of the demo set-up that need no music: each is called once, in this order, after the
// asset requests and before the music starts. Device calls go through gDevice.
#pragma once

#include <memory>

#include "demo/scene_data.h"

// photoZoom, photoSpin, tunnelDepth, tunnelTwist, cameraKick, each key appended in table order.
void buildKeyTracks(SceneData& data);
// Four vertices, one index list of two triangles; the list is uploaded before the mesh.
std::unique_ptr<Mesh> buildQuadMesh();
// Sampler filters, stage-0 operations, normalized normals and counter-clockwise culling.
void setFixedDeviceState();
// The orthographic projection of [−1, 1]² × [0, 1]: the identity.
Matrix buildScreenProjection();
