// Percussion voices. Each call renders one hit from its start to silence; the seed picks the
// noise so repeated hits can differ slightly while staying the same from build to build.
#pragma once

#include <cstdint>

#include "tools/assetgen/dsp.h"

namespace tools::assetgen {

Sound kickDrum(float punch);  // punch 0..1: more click and a longer pitch drop
Sound snareDrum(uint32_t seed);
Sound handClap(uint32_t seed);  // stereo
Sound hiHat(bool open, uint32_t seed);
Sound crashCymbal(uint32_t seed);  // stereo, about 2.5 s
Sound beatHit(uint32_t seed);      // tom body and snap, layered on the tunnel's kicks
Sound impactBoom(uint32_t seed);   // the sub drop under a section's first beat

}  // namespace tools::assetgen
