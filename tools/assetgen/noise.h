// Deterministic lattice noise for the painters: an integer hash, value noise with smooth
// interpolation, and fractal sums of it. Same inputs, same outputs, on every build.
#pragma once

#include <cstdint>

namespace tools::assetgen {

uint32_t hash3(int32_t x, int32_t y, int32_t z);
// Uniform in [0, 1) from the lattice point.
float hashUnit(int32_t x, int32_t y, int32_t z = 0);
// Value noise in [0, 1], smooth in x and y; seed picks an unrelated field.
float valueNoise(float x, float y, int32_t seed);
// Sum of `octaves` layers, each twice the frequency and half the amplitude, rotated so the
// lattice does not show; normalised to [0, 1].
float fbm(float x, float y, int octaves, int32_t seed);
// 1 − |2n − 1| summed the same way: sharp crests, for mountain ridges and cracks.
float ridged(float x, float y, int octaves, int32_t seed);

}  // namespace tools::assetgen
