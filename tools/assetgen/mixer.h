// The mixing desk: sounds placed at times with gain, pan and effect sends; a sidechain duck
// driven by the kicks; a ping-pong delay and a reverb; and a limiter on the master that keeps
// every sample under the ceiling, so the encoder never sees a clipped peak.
//
// Order of use: register every duck (duckAt) before adding the sounds that follow it, then
// add sounds, then render once.
#pragma once

#include <vector>

#include "tools/assetgen/dsp.h"

namespace tools::assetgen {

struct Send {
    float gain = 1.0f;
    float pan = 0.0f;     // -1 left .. 1 right
    float reverb = 0.0f;  // share sent to the reverb
    float delay = 0.0f;   // share sent to the ping-pong delay
    bool ducked = false;  // pumps against the kicks
};

class Mix {
public:
    Mix(double seconds, double delaySeconds);
    double seconds() const { return seconds_; }

    // The sidechain: from `time`, ducked sounds drop by `depth` and recover over `recover` s.
    void duckAt(double time, float depth, double recover);
    void add(double time, const Sound& sound, const Send& send);

    // Effects, DC blocker, a fade over the last second, `drive` into the limiter, and the ceiling;
    // returns interleaved left/right samples in [-ceiling, ceiling].
    std::vector<float> render(float drive, float ceiling);

private:
    double seconds_;
    size_t frames_;
    size_t delayFrames_;
    std::vector<float> duck_;
    std::vector<float> dryL_, dryR_, reverbL_, reverbR_, delayBus_;
};

}  // namespace tools::assetgen
