// What texture a picture becomes: its size and level count under the device's caps, and the
// format used when the device lacks the picture's own.
//
// Size: D3DX_DEFAULT (or 0) takes the picture's side rounded up to a power of two (1 stays 1);
// D3DX_DEFAULT_NONPOW2 takes it as it is; any other value is used as given. Then, in order: each
// side at most MaxTextureWidth/Height; the aspect limit (1 under SQUAREONLY, else
// MaxTextureAspectRatio, 0 = none), width first, then height; under POW2 both rounded up again.
// Levels: 1 without MIPMAP, or under NONPOW2CONDITIONAL with a side that is no power of two;
// else the full chain (floor(log2(larger side)) + 1), or fewer when fewer were asked for.
#pragma once

#include <functional>

#include "platform/d3d9.h"

namespace platform::d3dx {

struct TextureShape {
    UINT width;
    UINT height;
    UINT levels;
};

TextureShape chooseTextureShape(UINT pictureWidth, UINT pictureHeight, UINT width, UINT height, UINT mipLevels,
                                const D3DCAPS9& caps);

// `wanted` when usable; otherwise the usable writable format nearest to it: first keeping every
// channel of `wanted`, then the smallest total change in bits per channel, then the fewest
// channels added, then the table order. D3DFMT_UNKNOWN when none is usable.
D3DFORMAT chooseTextureFormat(D3DFORMAT wanted, const std::function<bool(D3DFORMAT)>& usable);

}  // namespace platform::d3dx
