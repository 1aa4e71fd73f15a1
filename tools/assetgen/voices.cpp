// Pitched voices: bass, drone, pad, bell, lead, arpeggio pluck and the noise riser.
#include "tools/assetgen/voices.h"

#include <array>

namespace tools::assetgen {

namespace {

// Turns a pitch offset in cents into a frequency ratio: 1200 cents is an octave, so cents(1200) =
// 2 and cents(-6) is about 0.99654.
double cents(double c) { return std::pow(2.0, c / 1200.0); }

}  // namespace

Sound bassNote(int note, double held, float brightness) {
    Sound out;
    const double release = 0.03;
    // The buffer holds the held time plus the 30 ms release, so the envelope can finish its tail.
    out.l.resize(samplesFor(held + release));
    double hz = midiToHz(note);
    Phasor a, b, sub;
    // The two saws sit 12 cents apart and beat against each other; the sub oscillator plays an
    // octave below.
    a.setHz(hz * cents(-6));
    b.setHz(hz * cents(6));
    sub.setHz(hz * 0.5);
    Svf filter;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        // Each oscillator is read before it advances, so the first sample comes from the starting
        // phase.
        float x = 0.5f * (sawOf(a) + sawOf(b)) + 0.5f * sineOf(sub);
        a.advance();
        b.advance();
        sub.advance();
        // The cutoff starts at 680 + 2200 * brightness Hz and falls toward 180 Hz with a 1/16 s
        // time constant; at brightness 1 it starts at 2880 Hz and is near 200 Hz after 0.3 s.
        float cutoff = 180.0f + (500.0f + 2200.0f * brightness) * static_cast<float>(std::exp(-t * 16.0));
        filter.process(x, cutoff, 1.3f);
        out.l[n] = filter.low * adsr(t, held, 0.003, 0.1, 0.8f, release);
    }
    return out;
}

Sound subDrone(int note, double held) {
    Sound out;
    const double release = 1.5;
    out.l.resize(samplesFor(held + release));
    Phasor p;
    p.setHz(midiToHz(note));
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        // Adding a quarter of the sine's cube adds a third harmonic and thickens the drone; the
        // peak is 1.25 at phase 0.25.
        double s = std::sin(2.0 * kPi * p.phase);
        p.advance();
        out.l[n] = static_cast<float>(s + 0.25 * s * s * s) * adsr(t, held, 0.8, 0.1, 1.0f, release);
    }
    return out;
}

Sound padChord(const std::vector<int>& notes, double held, float cutoffFrom, float cutoffTo, uint32_t seed) {
    Sound out;
    const double release = 1.2;
    size_t count = samplesFor(held + release);
    // Both channels start at zero because each one is filled by its own pass below.
    out.l.assign(count, 0.0f);
    out.r.assign(count, 0.0f);
    Noise phases(seed);
    // Each side gets its own three detunings: the chord is wide without any delay trick.
    const double detune[2][3] = {{-11.0, 2.0, 9.0}, {-6.0, -1.0, 13.0}};
    // Each side builds its own oscillator bank and filters, so a three-note chord runs nine saws
    // per channel.
    for (int side = 0; side < 2; ++side) {
        auto& ch = side ? out.r : out.l;
        std::vector<Phasor> osc;
        for (int note : notes) {
            for (double c : detune[side]) {
                Phasor p;
                p.setHz(midiToHz(note) * cents(c));
                // Start phases come from the seeded Noise, so the same seed always gives the same
                // sound.
                p.phase = 0.5 + 0.5 * phases.next();
                osc.push_back(p);
            }
        }
        Svf filter, filter2;
        // Scaling by 1 / count keeps the level independent of chord size: nine oscillators are
        // each weighted 1/9.
        float gain = 1.0f / static_cast<float>(osc.size());
        for (size_t n = 0; n < count; ++n) {
            double t = static_cast<double>(n) / kSampleRate;
            float x = 0.0f;
            for (auto& p : osc) {
                x += sawOf(p);
                p.advance();
            }
            // along runs from 0 to 1 over the whole sound, release included, and fmin holds it at
            // 1.
            float along = static_cast<float>(std::fmin(1.0, t / (held + release)));
            // The sweep is exponential: from 200 to 2000 Hz, the cutoff halfway through is 200 *
            // sqrt(10), about 632 Hz.
            float cutoff = cutoffFrom * std::pow(cutoffTo / cutoffFrom, along);
            filter.process(x * gain, cutoff, 0.8f);
            // A second low-pass at 1.5 times the cutoff makes the filter slope steeper.
            filter2.process(filter.low, cutoff * 1.5f, 0.6f);
            ch[n] = filter2.low * adsr(t, held, 0.35, 0.5, 0.85f, release) * 2.2f;
        }
    }
    return out;
}

Sound bellNote(int note) {
    Sound out;
    // The bell has no held length: it always lasts 1.6 s and dies away on its own.
    out.l.resize(samplesFor(1.6));
    double hz = midiToHz(note);
    Phasor carrier, modulator;
    carrier.setHz(hz);
    // A modulator at 3.5 times the pitch gives inharmonic sidebands; the index falls from 2.2, so
    // the strike is bright and the tail is close to a pure sine.
    modulator.setHz(hz * 3.5);
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        double index = 2.2 * std::exp(-t * 7.0);
        double m = std::sin(2.0 * kPi * modulator.phase) * index;
        double s = std::sin(2.0 * kPi * carrier.phase + m);
        carrier.advance();
        modulator.advance();
        // A 2 ms linear fade-in avoids a click; exp(-3.2 t) has fallen to about 0.6% by the end at
        // 1.6 s.
        out.l[n] = static_cast<float>(s * std::fmin(1.0, t / 0.002) * std::exp(-t * 3.2));
    }
    return out;
}

Sound leadNote(int note, double held) {
    Sound out;
    const double release = 0.14;
    out.l.resize(samplesFor(held + release));
    double hz = midiToHz(note);
    Phasor a, b, low;
    Svf filter;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        // Vibrato comes in after the attack, as a singer's would.
        double depth = std::fmin(1.0, std::fmax(0.0, (t - 0.22) / 0.3)) * 14.0;
        double vib = cents(depth * std::sin(2.0 * kPi * 5.6 * t));
        // The frequencies are set again on every sample because the vibrato moves them all the
        // time.
        a.setHz(hz * cents(-8) * vib);
        b.setHz(hz * cents(8) * vib);
        low.setHz(hz * 0.5 * vib);
        float x = 0.5f * (sawOf(a) + sawOf(b)) + 0.3f * squareOf(low);
        a.advance();
        b.advance();
        low.advance();
        float cutoff = 2400.0f + 4000.0f * static_cast<float>(std::exp(-t * 5.0));
        filter.process(x, cutoff, 1.1f);
        out.l[n] = filter.low * adsr(t, held, 0.008, 0.2, 0.75f, release);
    }
    return out;
}

Sound arpNote(int note, float cutoff) {
    Sound out;
    // With the exp(-11 t) decay, the pluck is down to about 9% when it ends at 0.22 s.
    out.l.resize(samplesFor(0.22));
    double hz = midiToHz(note);
    Phasor a, b;
    a.setHz(hz);
    b.setHz(hz * cents(7));
    Svf filter;
    for (size_t n = 0; n < out.l.size(); ++n) {
        double t = static_cast<double>(n) / kSampleRate;
        float x = 0.6f * sawOf(a) + 0.4f * squareOf(b);
        a.advance();
        b.advance();
        // The cutoff decays from the given value toward a quarter of it.
        filter.process(x, cutoff * (0.25f + 0.75f * static_cast<float>(std::exp(-t * 22.0))), 1.6f);
        out.l[n] = filter.low * static_cast<float>(std::fmin(1.0, t / 0.002) * std::exp(-t * 11.0));
    }
    return out;
}

Sound noiseRiser(double seconds, uint32_t seed) {
    Sound out;
    size_t count = samplesFor(seconds);
    out.l.resize(count);
    out.r.resize(count);
    for (int side = 0; side < 2; ++side) {
        // The two sides are seeded with seed and seed + 101, so left and right hear different
        // noise.
        Noise noise(seed + 101u * side);
        Svf filter;
        auto& ch = side ? out.r : out.l;
        for (size_t n = 0; n < count; ++n) {
            double along = static_cast<double>(n) / static_cast<double>(count);
            // The cutoff sweeps exponentially from 250 Hz to 9000 Hz; halfway through it is 250 *
            // 6 = 1500 Hz.
            float cutoff = static_cast<float>(250.0 * std::pow(9000.0 / 250.0, along));
            filter.process(noise.next(), cutoff, 2.5f);
            // along squared makes the sound swell: at half its length the amplitude is a quarter.
            ch[n] = filter.band * static_cast<float>(along * along);
        }
    }
    return out;
}

}  // namespace tools::assetgen
