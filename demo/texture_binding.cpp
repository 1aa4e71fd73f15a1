/*
 * Sets stage 0's colour and alpha operations by whether a handle is given, then binds that handle.
 */
#include "demo/texture_binding.h"

#include "render/gdevice.h"

void bindTexture(IDirect3DTexture9* texture) {
    const DWORD operation = texture ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    gDevice->SetTextureStageState(0, D3DTSS_COLOROP, operation);
    gDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, operation);
    gDevice->SetTexture(0, texture);
}
