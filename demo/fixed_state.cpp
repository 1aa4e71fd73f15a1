// Device state set once at set-up and never changed by any scene, and the screen projection.
#include "demo/setup_steps.h"
#include "platform/d3dx9.h"
#include "render/gdevice.h"

void setFixedDeviceState() {
    gDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    gDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    gDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    gDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    gDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    gDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    gDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

Matrix buildScreenProjection() {
    D3DXMATRIX projection = Matrix().toD3D();
    D3DXMatrixOrthoOffCenterLH(&projection, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f);
    return Matrix::fromD3D(projection);
}
