// Onset envelope and autocorrelation tempo estimate.
#include "tests/content/tempo.h"

#include <algorithm>
#include <cmath>

namespace content {

namespace {

constexpr int kHop = 256;

double autocorrelation(const std::vector<double>& x, size_t lag) {
    double sum = 0.0;
    for (size_t i = 0; i + lag < x.size(); ++i) sum += x[i] * x[i + lag];
    return sum / static_cast<double>(x.size() - lag);
}

// Peak of the autocorrelation over integer lags [lo, hi], refined by a parabola through the
// best lag and its neighbours.
double bestLag(const std::vector<double>& x, size_t lo, size_t hi) {
    size_t best = lo;
    double bestValue = -1e300;
    for (size_t lag = lo; lag <= hi; ++lag) {
        double v = autocorrelation(x, lag);
        if (v > bestValue) {
            bestValue = v;
            best = lag;
        }
    }
    if (best == 0) return 0.0;
    double a = autocorrelation(x, best - 1), b = bestValue, c = autocorrelation(x, best + 1);
    double denom = a - 2.0 * b + c;
    double shift = denom < 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return static_cast<double>(best) + std::clamp(shift, -0.5, 0.5);
}

}  // namespace

float OnsetEnvelope::peakBetween(double from, double to) const {
    float peak = 0.0f;
    for (size_t i = static_cast<size_t>(std::max(0.0, std::ceil(from / hopSeconds)));
         i < values.size() && timeOf(i) < to; ++i) {
        peak = std::max(peak, values[i]);
    }
    return peak;
}

OnsetEnvelope onsetEnvelope(const std::vector<float>& mono, int sampleRate) {
    // Two one-pole low-passes near 200 Hz keep mostly kicks, toms and bass; rectified and
    // smoothed by two more near 20 Hz, that is their loudness with the carrier's ripple gone.
    const double band = std::exp(-2.0 * M_PI * 200.0 / sampleRate);
    const double smooth = std::exp(-2.0 * M_PI * 20.0 / sampleRate);
    OnsetEnvelope env;
    env.hopSeconds = static_cast<double>(kHop) / sampleRate;
    double b1 = 0.0, b2 = 0.0, s1 = 0.0, s2 = 0.0, previous = 0.0;
    for (size_t i = 0; i < mono.size(); ++i) {
        b1 = (1.0 - band) * mono[i] + band * b1;
        b2 = (1.0 - band) * b1 + band * b2;
        s1 = (1.0 - smooth) * std::fabs(b2) + smooth * s1;
        s2 = (1.0 - smooth) * s1 + smooth * s2;
        if (i % kHop == 0) {
            // Only rises count: an onset is sound arriving, not leaving.
            env.values.push_back(static_cast<float>(std::max(0.0, s2 - previous)));
            previous = s2;
        }
    }
    return env;
}

double estimateTempo(const OnsetEnvelope& env, double minBpm, double maxBpm) {
    const size_t periods = 16;
    double mean = 0.0;
    for (float v : env.values) mean += v;
    mean /= static_cast<double>(std::max<size_t>(1, env.values.size()));
    std::vector<double> x(env.values.size());
    for (size_t i = 0; i < x.size(); ++i) x[i] = env.values[i] - mean;

    size_t lo = static_cast<size_t>(std::floor(60.0 / maxBpm / env.hopSeconds));
    size_t hi = static_cast<size_t>(std::ceil(60.0 / minBpm / env.hopSeconds));
    if (x.size() < periods * (hi + 2)) return 0.0;
    double lag = bestLag(x, lo, hi);
    // The same peak sixteen periods on pins the period down sixteen times more finely.
    double far = lag * periods;
    size_t farLo = static_cast<size_t>(far) - 4, farHi = static_cast<size_t>(far) + 4;
    double period = bestLag(x, farLo, farHi) / periods;
    return 60.0 / (period * env.hopSeconds);
}

}  // namespace content
