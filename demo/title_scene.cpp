// Title card: the quad under identity world and view (no scene has touched them yet) and the
// identity screen projection lands exactly on the viewport corners.
#include "demo/scenes.h"
#include "demo/texture_binding.h"
#include "render/gdevice.h"

void drawTitleCard(const SceneData& data) {
    gDevice->SetRenderState(D3DRS_LIGHTING, FALSE);  // off for good: no later scene turns it on
    bindTexture(data.textures.titleTexture);
    const D3DMATRIX projection = data.screenProjection.toD3D();
    gDevice->SetTransform(D3DTS_PROJECTION, &projection);
    data.quadMesh->draw();
}
