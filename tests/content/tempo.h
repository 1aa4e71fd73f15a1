// Tempo measured from the sound itself: an onset envelope from the rise of low-frequency
// energy (kicks and hits), then the beat period as the strongest self-similarity lag.
#pragma once

#include <cstddef>
#include <vector>

namespace content {

struct OnsetEnvelope {
    std::vector<float> values;  // one per hop, >= 0
    double hopSeconds = 0.0;
    double timeOf(size_t i) const { return static_cast<double>(i) * hopSeconds; }
    // Largest value within [from, to) seconds; 0 when the span holds no hop.
    float peakBetween(double from, double to) const;
};

OnsetEnvelope onsetEnvelope(const std::vector<float>& mono, int sampleRate);

// Beats per minute: the lag in [60/maxBpm, 60/minBpm] s where the mean-removed envelope
// correlates best with itself, refined at sixteen periods to a fraction of a hop.
double estimateTempo(const OnsetEnvelope& env, double minBpm, double maxBpm);

}  // namespace content
