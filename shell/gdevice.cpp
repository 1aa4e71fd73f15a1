/*
 * Defines a device pointer named gDevice that starts out null.
 */
#include "shell/gdevice.h"

IDirect3DDevice9* gDevice = nullptr;
