/*
 * Defines the shared device pointer, null until the entry point sets it.
 */
#include "render/gdevice.h"

IDirect3DDevice9* gDevice = nullptr;
