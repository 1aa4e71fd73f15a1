// Building blocks shared by every voice: the sample rate, deterministic noise, band-limited
// oscillators, a state-variable filter and envelope shapes.
//
// Everything here is plain arithmetic on floats and doubles with no hidden state outside the
// objects, so a render is the same bytes on every build. Noise is a seeded xorshift, never
// std::random (its distributions differ between standard libraries).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tools::assetgen {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A rendered sound; mono when r is empty. Panning a mono sound is the mixer's job.
struct Sound {
    std::vector<float> l, r;
    bool stereo() const { return !r.empty(); }
};

inline size_t samplesFor(double seconds) { return static_cast<size_t>(seconds * kSampleRate + 0.5); }

inline double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// White noise in [-1, 1).
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// Phase in [0, 1), advanced in double so long notes do not drift out of tune.
struct Phasor {
    double phase = 0.0;
    double step = 0.0;
    void setHz(double hz) { step = hz / kSampleRate; }
    void advance() {
        phase += step;
        phase -= std::floor(phase);
    }
};

// PolyBLEP correction: removes most of the aliasing of the naive saw and square.
inline float polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return static_cast<float>(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.0f;
}

inline float sawOf(const Phasor& p) { return static_cast<float>(2.0 * p.phase - 1.0) - polyBlep(p.phase, p.step); }

inline float squareOf(const Phasor& p) {
    double t2 = p.phase + 0.5;
    t2 -= std::floor(t2);
    float v = p.phase < 0.5 ? 1.0f : -1.0f;
    return v + polyBlep(p.phase, p.step) - polyBlep(t2, p.step);
}

inline float sineOf(const Phasor& p) { return static_cast<float>(std::sin(2.0 * kPi * p.phase)); }

// Topology-preserving state-variable filter: stays stable while its cutoff moves every sample,
// which the sweeps and plucks rely on.
struct Svf {
    float ic1 = 0.0f, ic2 = 0.0f;
    float low = 0.0f, band = 0.0f, high = 0.0f;
    float lastCutoff = -1.0f, g = 0.0f;  // the tangent is the costly part; most filters hold still
    void process(float x, float cutoffHz, float q) {
        if (cutoffHz != lastCutoff) {
            lastCutoff = cutoffHz;
            float fc = std::fmin(std::fmax(cutoffHz, 10.0f), 0.45f * kSampleRate);
            g = std::tan(static_cast<float>(kPi) * fc / kSampleRate);
        }
        float k = 1.0f / q;
        float a1 = 1.0f / (1.0f + g * (g + k));
        float a2 = g * a1;
        float a3 = g * a2;
        float v3 = x - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// Attack-decay-sustain with a release after the held time; times in seconds.
inline float adsr(double t, double held, double attack, double decay, float sustain, double release) {
    auto level = [&](double u) -> float {
        if (u < attack) return static_cast<float>(u / attack);
        u -= attack;
        if (u < decay) return static_cast<float>(1.0 - (1.0 - sustain) * (u / decay));
        return sustain;
    };
    if (t < held) return level(t);
    double after = t - held;
    if (after >= release) return 0.0f;
    return level(held) * static_cast<float>(1.0 - after / release);
}

}  // namespace tools::assetgen
