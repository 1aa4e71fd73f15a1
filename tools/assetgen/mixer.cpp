// Mixing, sends, sidechain, delay, reverb and the master limiter.
#include "tools/assetgen/mixer.h"

#include <algorithm>
#include <array>
#include <deque>

namespace tools::assetgen {

namespace {

// Feedback comb with a damped loop, and a Schroeder all-pass: the reverb's two parts.
struct Comb {
    std::vector<float> line;
    size_t pos = 0;
    float store = 0.0f;
    explicit Comb(size_t n) : line(n, 0.0f) {}
    float process(float x, float feedback, float damp) {
        float y = line[pos];
        store = y * (1.0f - damp) + store * damp;
        line[pos] = x + store * feedback;
        if (++pos == line.size()) pos = 0;
        return y;
    }
};

struct Allpass {
    std::vector<float> line;
    size_t pos = 0;
    explicit Allpass(size_t n) : line(n, 0.0f) {}
    float process(float x) {
        float b = line[pos];
        line[pos] = x + b * 0.5f;
        if (++pos == line.size()) pos = 0;
        return b - x;
    }
};

// Eight combs and four all-passes per side, the right side's lines a little longer so the
// tail is wide. Lengths are in samples at 44.1 kHz, mutually prime so echoes do not line up.
void reverb(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
            std::vector<float>& outR) {
    const size_t combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const size_t allpassLengths[4] = {556, 441, 341, 225};
    const size_t spread = 23;
    for (int side = 0; side < 2; ++side) {
        std::vector<Comb> combs;
        std::vector<Allpass> allpasses;
        for (size_t n : combLengths) combs.emplace_back(n + side * spread);
        for (size_t n : allpassLengths) allpasses.emplace_back(n + side * spread);
        auto& out = side ? outR : outL;
        for (size_t i = 0; i < inL.size(); ++i) {
            // Both sides hear the same mono input; only their line lengths differ.
            float x = (inL[i] + inR[i]) * 0.05f;
            float y = 0.0f;
            for (auto& c : combs) y += c.process(x, 0.86f, 0.3f);
            for (auto& a : allpasses) y = a.process(y);
            out[i] += y;
        }
    }
}

}  // namespace

Mix::Mix(double seconds, double delaySeconds)
    : seconds_(seconds),
      frames_(samplesFor(seconds)),
      delayFrames_(samplesFor(delaySeconds)),
      duck_(frames_, 1.0f),
      dryL_(frames_, 0.0f),
      dryR_(frames_, 0.0f),
      reverbL_(frames_, 0.0f),
      reverbR_(frames_, 0.0f),
      delayBus_(frames_, 0.0f) {}

void Mix::duckAt(double time, float depth, double recover) {
    size_t start = samplesFor(time);
    size_t end = std::min(frames_, start + samplesFor(recover * 4.0));
    for (size_t n = start; n < end; ++n) {
        double t = static_cast<double>(n - start) / kSampleRate;
        // A 4 ms fall keeps the duck from clicking; then an exponential recovery.
        double fall = std::fmin(1.0, t / 0.004);
        float gain = 1.0f - depth * static_cast<float>(fall * std::exp(-t / recover));
        duck_[n] = std::min(duck_[n], gain);
    }
}

void Mix::add(double time, const Sound& sound, const Send& send) {
    size_t start = samplesFor(time);
    // Constant-power pan law: a centred sound is 3 dB down on each side.
    double angle = (send.pan + 1.0) * kPi / 4.0;
    float gainL = send.gain * static_cast<float>(std::cos(angle)) * 1.41421356f;
    float gainR = send.gain * static_cast<float>(std::sin(angle)) * 1.41421356f;
    const auto& srcR = sound.stereo() ? sound.r : sound.l;
    // Every sound ends on a 5 ms fade: voices cut off before full silence would click.
    const size_t size = sound.l.size();
    const size_t tail = std::min(size, samplesFor(0.005));
    for (size_t i = 0; i < size && start + i < frames_; ++i) {
        size_t n = start + i;
        float duck = send.ducked ? duck_[n] : 1.0f;
        if (i + tail >= size) duck *= static_cast<float>(size - i) / static_cast<float>(tail + 1);
        float l = sound.l[i] * gainL * duck;
        float r = srcR[i] * gainR * duck;
        dryL_[n] += l;
        dryR_[n] += r;
        reverbL_[n] += l * send.reverb;
        reverbR_[n] += r * send.reverb;
        delayBus_[n] += 0.5f * (l + r) * send.delay;
    }
}

std::vector<float> Mix::render(float drive, float ceiling) {
    // Ping-pong delay: each echo lands on the other side, darker and quieter than the last.
    {
        std::vector<float> lineL(delayFrames_, 0.0f), lineR(delayFrames_, 0.0f);
        Svf tone;
        size_t pos = 0;
        for (size_t n = 0; n < frames_; ++n) {
            float echoL = lineL[pos];
            float echoR = lineR[pos];
            tone.process(echoR, 3500.0f, 0.7f);
            lineL[pos] = delayBus_[n] + tone.low * 0.45f;
            lineR[pos] = echoL * 0.45f;
            if (++pos == delayFrames_) pos = 0;
            dryL_[n] += echoL;
            dryR_[n] += echoR;
            reverbL_[n] += 0.3f * echoL;
            reverbR_[n] += 0.3f * echoR;
        }
    }
    reverb(reverbL_, reverbR_, dryL_, dryR_);

    // DC blocker, a one-pole high-pass near 7 Hz: the asymmetric drum saturation leaves a small
    // offset that would otherwise eat into the headroom. Then a high shelf of about +4 dB from
    // 2.5 kHz: the filtered synths leave the upper mids thin.
    for (auto* ch : {&dryL_, &dryR_}) {
        float x1 = 0.0f, y1 = 0.0f;
        Svf shelf;
        for (float& x : *ch) {
            float y = x - x1 + 0.999f * y1;
            x1 = x;
            y1 = y;
            shelf.process(y, 2500.0f, 0.7071f);
            x = y + 0.6f * shelf.high;
        }
    }
    // The last second fades to silence, so the piece ends on nothing whatever still rings.
    size_t fade = std::min(frames_, samplesFor(1.0));
    for (size_t i = 0; i < fade; ++i) {
        size_t n = frames_ - fade + i;
        float g = 0.5f + 0.5f * static_cast<float>(std::cos(kPi * static_cast<double>(i) / static_cast<double>(fade)));
        dryL_[n] *= g;
        dryR_[n] *= g;
    }

    // Limiter with look-ahead: the gain each sample needs, the minimum of that over the window
    // ahead, a slow release, then a box average over the same window. Every gain averaged at a
    // peak comes from a window that contains the peak, so the average is no higher than the
    // peak needs: the output never exceeds the ceiling, and the gain moves without clicks.
    const size_t window = samplesFor(0.005);
    std::vector<float> need(frames_);
    for (size_t n = 0; n < frames_; ++n) {
        float peak = drive * std::max(std::fabs(dryL_[n]), std::fabs(dryR_[n]));
        need[n] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    std::vector<float> gain(frames_);
    std::deque<size_t> minima;  // indices of increasing need over [n, n + window)
    size_t next = 0;
    float released = 1.0f;
    const float releaseCoef = 1.0f / static_cast<float>(samplesFor(0.06));
    for (size_t n = 0; n < frames_; ++n) {
        while (next < frames_ && next < n + window) {
            while (!minima.empty() && need[minima.back()] >= need[next]) minima.pop_back();
            minima.push_back(next++);
        }
        while (minima.front() < n) minima.pop_front();
        released = std::min(need[minima.front()], released + (1.0f - released) * releaseCoef);
        gain[n] = released;
    }
    std::vector<float> out(frames_ * 2);
    double sum = 0.0;
    for (size_t n = 0; n < frames_; ++n) {
        sum += gain[n];
        if (n >= window) sum -= gain[n - window];
        float g = static_cast<float>(sum / static_cast<double>(std::min(n + 1, window)));
        // Float rounding of the average may land a hair above the ceiling; clamp that hair.
        out[2 * n] = std::clamp(dryL_[n] * drive * g, -ceiling, ceiling);
        out[2 * n + 1] = std::clamp(dryR_[n] * drive * g, -ceiling, ceiling);
    }
    return out;
}

}  // namespace tools::assetgen
