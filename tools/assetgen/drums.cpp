// Percussion: kick, snare, clap, hats and cymbal from sines, noise and detuned squares.
#include "tools/assetgen/drums.h"

#include <array>

namespace tools::assetgen {

namespace {

// Six squares at unrelated pitches: the metallic ring under hats and cymbals.
struct Metal {
    // The partials are scaled by 1.7 (205.3 → about 349 Hz, 800 → 1360 Hz). Each Metal starts at
    // phase 0, so hits differ only by noise. next() divides by six to keep six summed squares near
    // ±1.
    std::array<Phasor, 6> osc;
    Metal() {
        const double hz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
        for (int i = 0; i < 6; ++i) osc[i].setHz(hz[i] * 1.7);
    }
    float next() {
        float s = 0.0f;
        for (auto& o : osc) {
            s += squareOf(o);
            o.advance();
        }
        return s / 6.0f;
    }
};

}  // namespace

// This is a 0.5 s sine falling from 46 + 120 + 60·punch Hz (208 Hz at punch 0.7) toward 46 Hz,
// with a 1 ms attack and a short 4 kHz noise click. The fixed seed makes every kick of one punch
// identical.
Sound kickDrum(float punch) {
    Sound out;
    out.l.resize(samplesFor(0.5));
    Noise noise(0x4B1C);
    Svf clickFilter;
    double phase = 0.0;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        double hz = 46.0 + (120.0 + 60.0 * punch) * std::exp(-t * 28.0);
        // Phase is summed per sample because the pitch moves every sample.
        phase += hz / kSampleRate;
        float amp = static_cast<float>(std::fmin(1.0, t / 0.001) * std::exp(-t * 5.5));
        float body = static_cast<float>(std::sin(2.0 * kPi * phase)) * amp;
        clickFilter.process(noise.next(), 4000.0f, 0.7f);
        float click = clickFilter.band * static_cast<float>(std::exp(-t * 350.0)) * (0.3f + 0.5f * punch);
        // tanh saturates the boosted body and keeps the output inside ±1.
        out.l[n] = std::tanh(1.6f * body + click);
    }
    return out;
}

Sound snareDrum(uint32_t seed) {
    Sound out;
    out.l.resize(samplesFor(0.3));
    Noise noise(seed);
    Svf filter;
    Phasor body;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        // The body glides from 235 to 185 Hz. Its pitch is set before sineOf reads the phase, and
        // the phase is advanced after.
        body.setHz(185.0 + 50.0 * std::exp(-t * 40.0));
        float tone = sineOf(body) * static_cast<float>(std::exp(-t * 28.0));
        body.advance();
        filter.process(noise.next(), 3000.0f, 0.6f);
        float rattle = (filter.band + 0.4f * filter.high) * static_cast<float>(std::exp(-t * 17.0));
        out.l[n] = 0.55f * tone + 0.8f * rattle;
    }
    return out;
}

Sound handClap(uint32_t seed) {
    Sound out;
    size_t count = samplesFor(0.4);
    out.l.resize(count);
    out.r.resize(count);
    for (int side = 0; side < 2; ++side) {
        // Each side gets its own seed and filter, and the right side's slaps come 2 ms later.
        Noise noise(seed + 977u * side);
        Svf filter;
        auto& ch = side ? out.r : out.l;
        for (size_t n = 0; n < count; ++n) {
            double t = static_cast<double>(n) / kSampleRate;
            // Three quick slaps then the room's tail: what makes a clap read as hands.
            double env = 0.0;
            // Slaps at 0, 9 and 18 ms decay with a 3.5 ms time constant and overlap, so env
            // reaches about 1.08 at 9 ms.
            for (int k = 0; k < 3; ++k) {
                double u = t - 0.009 * k - 0.002 * side;
                if (u >= 0.0) env += std::exp(-u / 0.0035);
            }
            double tail = t - 0.027;
            if (tail >= 0.0) env += 0.9 * std::exp(-tail / 0.11);
            filter.process(noise.next(), 1250.0f, 1.4f);
            ch[n] = filter.band * static_cast<float>(env) * 1.3f;
        }
    }
    return out;
}

Sound hiHat(bool open, uint32_t seed) {
    Sound out;
    // Closed hats last 0.09 s and end near 0.007 of full level, while open hats last 0.45 s and
    // end near 0.04.
    out.l.resize(samplesFor(open ? 0.45 : 0.09));
    Noise noise(seed);
    Metal metal;
    Svf band, high;
    double decay = open ? 7.0 : 55.0;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        float x = 0.6f * metal.next() + 0.5f * noise.next();
        band.process(x, 10000.0f, 0.8f);
        // The high-pass output of this second filter keeps only the top of the 10 kHz band.
        high.process(band.band, 7000.0f, 0.7f);
        out.l[n] = high.high * static_cast<float>(std::exp(-t * decay));
    }
    return out;
}

Sound crashCymbal(uint32_t seed) {
    Sound out;
    size_t count = samplesFor(2.6);
    out.l.resize(count);
    out.r.resize(count);
    for (int side = 0; side < 2; ++side) {
        // Both sides have identical Metal partials, so only the noise seed differs.
        Noise noise(seed + 31u * side);
        Metal metal;
        Svf high;
        auto& ch = side ? out.r : out.l;
        for (size_t n = 0; n < count; ++n) {
            double t = static_cast<double>(n) / kSampleRate;
            float x = 0.4f * metal.next() + noise.next();
            high.process(x, 4500.0f, 0.6f);
            // A 2 ms attack is followed by a fast and a slow decay, and about 0.009 remains at 2.6
            // s.
            double env = std::fmin(1.0, t / 0.002) * (0.6 * std::exp(-t * 1.6) + 0.4 * std::exp(-t * 9.0));
            ch[n] = high.high * static_cast<float>(env);
        }
    }
    return out;
}

Sound beatHit(uint32_t seed) {
    Sound out;
    out.l.resize(samplesFor(0.28));
    Noise noise(seed);
    Svf snap;
    double phase = 0.0;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        // Tom pitch falls from 235 to 95 Hz.
        phase += (95.0 + 140.0 * std::exp(-t * 22.0)) / kSampleRate;
        float tom = static_cast<float>(std::sin(2.0 * kPi * phase) * std::exp(-t * 13.0));
        snap.process(noise.next(), 2200.0f, 0.8f);
        float crack = (snap.high + snap.band) * static_cast<float>(std::exp(-t * 38.0));
        out.l[n] = 0.7f * tom + 0.45f * crack;
    }
    return out;
}

Sound impactBoom(uint32_t seed) {
    Sound out;
    out.l.resize(samplesFor(1.4));
    Noise noise(seed);
    Svf low;
    double phase = 0.0;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        // Pitch sinks from 122 to 32 Hz, and tanh bounds the sum with the low-passed noise.
        phase += (32.0 + 90.0 * std::exp(-t * 6.0)) / kSampleRate;
        float boom = static_cast<float>(std::sin(2.0 * kPi * phase) * std::exp(-t * 3.5));
        low.process(noise.next(), 1400.0f, 0.7f);
        float dust = low.low * static_cast<float>(std::exp(-t * 7.0));
        out.l[n] = std::tanh(1.3f * boom + 0.5f * dust);
    }
    return out;
}

}  // namespace tools::assetgen
