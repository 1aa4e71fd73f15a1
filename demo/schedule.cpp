// Schedule and beat clock; see schedule.h.
#include "demo/schedule.h"

// Beat number truncates toward zero: at 20 s, 20 × 2.1666667 ≈ 43.33 beats, so beatNumber is 43.
BeatClock beatClockAt(float musicTime) {
    const float beatPosition = musicTime * beatsPerSecond;
    return {beatPosition, static_cast<int>(beatPosition)};
}

// Stops at the tunnel, so sceneStartTimes is read at indices 0 to 2 only; from the title card, 20
// s steps straight to index 2.
void Schedule::advance(float musicTime) {
    while (sceneIndex < glowTunnelScene && sceneStartTimes[sceneIndex] < musicTime) ++sceneIndex;
}

void printStatusLine(std::FILE* out, float musicTime, const BeatClock& beats) {
    std::fprintf(out, "%f %i %f    \r", static_cast<double>(musicTime), beats.beatNumber,
                 static_cast<double>(beats.beatPosition));
    std::fflush(out);
}
