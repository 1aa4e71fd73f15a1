// The piece: an original track at 130 beats per minute, arranged against the demo's schedule.
//
//   0      – 10.767 s  intro under the title card: pad and drone on Am7 Fmaj7 Cadd9 G6, bells
//   10.767 – 14.769 s  the rise into the photo zoom: noise riser, snare roll, pad opening on E
//   beat 32  (14.769 s) the drop, A minor, Am7 Fmaj7 Cadd9 G6 a bar each: four-on-the-floor,
//                       clap, hats, off-beat bass, arpeggio, then the lead's question and answer;
//                       bars 24–25 pivot through Gmaj7 and F# with a second roll and riser
//   beat 104 (48.0 s)   the tunnel, B minor, Bm7 Gmaj7 Dadd9 F#: kick and tom on every beat,
//                       rolling bass, breathing arpeggio, a new melody
//   beat 200 (92.3 s)   outro on Bm7; the last hit at beat 208 (96.0 s) rings out by about 100 s
//
// Beat k starts at k · 60 / 130 s from the first sample.
#pragma once

#include <vector>

namespace tools::assetgen {

constexpr double kBeatsPerMinute = 130.0;
constexpr double kBeatSeconds = 60.0 / kBeatsPerMinute;
constexpr double kSongSeconds = 100.5;

// Interleaved stereo at 44.1 kHz, every sample within ±0.8 (room for the codec's overshoot).
std::vector<float> renderSong();

}  // namespace tools::assetgen
