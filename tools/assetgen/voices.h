// Pitched voices. Notes are MIDI numbers (69 = A 440 Hz), lengths in seconds of holding; each
// sound runs on past its length through its release.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/dsp.h"

namespace tools::assetgen {

// Saw bass with a sub octave and a plucked filter; brightness 0..1.
Sound bassNote(int note, double held, float brightness);
// A soft sine drone for the intro's low end.
Sound subDrone(int note, double held);
// Detuned saw chord, stereo; the filter opens from cutoffFrom to cutoffTo Hz over the chord.
Sound padChord(const std::vector<int>& notes, double held, float cutoffFrom, float cutoffTo, uint32_t seed);
// Struck FM bell, for the intro's arpeggio.
Sound bellNote(int note);
// Two detuned saws with a delayed vibrato: the melody.
Sound leadNote(int note, double held);
// Short bright pluck for the sixteenth-note arpeggios; cutoff in Hz.
Sound arpNote(int note, float cutoff);
// Noise swept upward by a band-pass over the whole length, swelling to its end; stereo.
Sound noiseRiser(double seconds, uint32_t seed);

}  // namespace tools::assetgen
