// The sequencer: which sound plays when, section by section.
#include "tools/assetgen/arrangement.h"

#include <algorithm>
#include <array>

#include "tools/assetgen/drums.h"
#include "tools/assetgen/mixer.h"
#include "tools/assetgen/voices.h"

namespace tools::assetgen {

namespace {

// Converts a beat count to seconds from the first sample. For example, beat 32 gives 32 × 60 / 130
// ≈ 14.769 s, the drop.
double at(double beat) { return beat * kBeatSeconds; }

// The demo's cues: the zoom begins at 10.767 s, the drop is beat 32, the tunnel beat 104.
constexpr double kRiseSeconds = 10.767;
// Beat 32 is bar 8, where chordOfBar leaves the intro table for the drop's four-bar cycle.
constexpr int kDropBeat = 32;
// Beat 96 is bar 24. The pivot chords, the second snare roll and the second noise riser all start
// here.
constexpr int kBuildBeat = 96;
// Beat 104 is bar 26, where the tunnel chord cycle starts and the kicks gain punch and a layered
// hit.
constexpr int kTunnelBeat = 104;
constexpr int kOutroBeat = 200;
// The kick, layered hit, boom, a crash, the last bass note and the final pad chord all land on
// this beat.
constexpr int kFinalBeat = 208;

// Root is an octave below what the bass plays, since bass() adds 12 or 24. Every chord here holds
// exactly four notes, which bellOrder and pluckOrder index 0 to 3.
struct Chord {
    int root;                // bass register, MIDI
    std::vector<int> notes;  // pad voicing, MIDI
};

const Chord kAm7{33, {57, 60, 64, 67}};
const Chord kFmaj7{29, {53, 57, 60, 64}};
const Chord kCadd9{36, {55, 60, 62, 64}};
const Chord kG6{31, {55, 59, 62, 64}};
const Chord kE{28, {56, 59, 64, 68}};
const Chord kGmaj7{31, {55, 59, 62, 66}};
const Chord kFsharp{30, {54, 58, 61, 66}};
const Chord kBm7{35, {54, 57, 59, 62}};
const Chord kDadd9{38, {54, 57, 62, 64}};

// One chord per bar of four beats.
const Chord& chordOfBar(int bar) {
    // Bars 0–7 read the intro table directly and bars 8–23 cycle the drop table (bar 9 → Fmaj7).
    // Bars 26–49 cycle the tunnel table (bar 30 → Bm7), and bar 50 onward gives Bm7. Callers pass
    // beat / 4 for beats ≥ 0.
    static const std::array<const Chord*, 8> intro = {&kAm7, &kAm7, &kFmaj7, &kFmaj7, &kCadd9, &kG6, &kE, &kE};
    static const std::array<const Chord*, 4> drop = {&kAm7, &kFmaj7, &kCadd9, &kG6};
    static const std::array<const Chord*, 4> tunnel = {&kBm7, &kGmaj7, &kDadd9, &kFsharp};
    if (bar < 8) return *intro[bar];
    if (bar < 24) return *drop[bar % 4];
    if (bar == 24) return kGmaj7;  // pivot: the VII of A minor is the VI of B minor
    if (bar == 25) return kFsharp;
    if (bar < kOutroBeat / 4) return *tunnel[(bar - 26) % 4];
    return kBm7;
}

// The beat field is the offset from the phrase's start. playPhrase converts both times to seconds.
struct MelodyNote {
    double beat;
    double length;  // beats
    int note;
};
using Phrase = std::vector<MelodyNote>;

// Four-bar phrases: a question and an answer in each key.
const Phrase kDropQuestion = {{0, 1, 76},      {1, 0.5, 74},   {1.5, 0.5, 72}, {2, 1, 74},      {3, 1, 76},
                              {4, 1.5, 69},    {5.5, 0.5, 72}, {6, 1, 76},     {7, 1, 72},      {8, 1, 67},
                              {9, 0.5, 72},    {9.5, 0.5, 74}, {10, 1.5, 76},  {11.5, 0.5, 79}, {12, 1.5, 74},
                              {13.5, 0.5, 71}, {14, 1.5, 74}};
// Each phrase ends by beat 16 of its own span, so melody() can tile them 16 beats apart without
// overlap.
const Phrase kDropAnswer = {{0, 1, 81},     {1, 0.5, 79}, {1.5, 0.5, 76}, {2, 1, 79},   {3, 1, 81},   {4, 1.5, 84},
                            {5.5, 0.5, 81}, {6, 1, 79},   {7, 1, 77},     {8, 1, 76},   {9, 0.5, 79}, {9.5, 0.5, 76},
                            {10, 1, 74},    {11, 1, 72},  {12, 2, 74},    {14, 1.5, 71}};
const Phrase kTunnelQuestion = {{0, 0.5, 71},  {0.5, 0.5, 74},  {1, 1, 78},     {2, 0.5, 76}, {2.5, 0.5, 74},
                                {3, 1, 73},    {4, 1.5, 74},    {5.5, 0.5, 71}, {6, 1, 79},   {7, 1, 78},
                                {8, 1, 81},    {9, 0.5, 78},    {9.5, 0.5, 76}, {10, 1, 74},  {11, 1, 76},
                                {12, 1.5, 73}, {13.5, 0.5, 70}, {14, 1, 73},    {15, 1, 78}};
const Phrase kTunnelAnswer = {{0, 1, 83},     {1, 0.5, 81}, {1.5, 0.5, 78}, {2, 1, 74},  {3, 1, 78},   {4, 1.5, 79},
                              {5.5, 0.5, 78}, {6, 1, 76},   {7, 1, 74},     {8, 1, 78},  {9, 0.5, 76}, {9.5, 0.5, 74},
                              {10, 1, 69},    {11, 1, 74},  {12, 2, 73},    {14, 1, 70}, {15, 1, 73}};

// Each note sounds for 92% of its written length, so consecutive notes leave a short gap.
// Transpose shifts every note by that many semitones, which melody() uses for octave doublings.
void playPhrase(Mix& mix, const Phrase& phrase, int startBeat, int transpose, float gain) {
    for (const auto& m : phrase) {
        Send send{gain, 0.0f, 0.22f, 0.28f, false};
        mix.add(at(startBeat + m.beat), leadNote(m.note + transpose, at(m.length) * 0.92), send);
    }
}

// Step length depends on how far along the roll is. For 24 to 31.75 (span 7.75), beats 24–27.5 are
// eighths, 28 (along 0.52) starts sixteenths and 30 (along 0.77) starts thirty-seconds. The last
// hit is 31.625. Gain rises linearly and stays just under toGain, and each hit takes the next
// seed.
void snareRoll(Mix& mix, double fromBeat, double toBeat, float fromGain, float toGain, uint32_t seed) {
    // Eighths, then sixteenths, then thirty-seconds over the roll's last quarter.
    double span = toBeat - fromBeat;
    double beat = fromBeat;
    // The margin keeps a hit off toBeat itself. When fromBeat equals toBeat the loop never runs,
    // so a zero span is never divided by.
    while (beat < toBeat - 1e-9) {
        double along = (beat - fromBeat) / span;
        double step = along < 0.5 ? 0.5 : along < 0.75 ? 0.25 : 0.125;
        float gain = fromGain + (toGain - fromGain) * static_cast<float>(along);
        mix.add(at(beat), snareDrum(seed++), Send{gain, 0.0f, 0.2f, 0.0f, false});
        beat += step;
    }
}

void drums(Mix& mix) {
    // The seed increases with each noise-based hit, so every hit gets its own noise, yet the same
    // noise on every render.
    uint32_t seed = 1;
    // Intro pulse: soft closed hats from bar 4 let the tempo in before anything hits.
    for (double b = 16; b < 24; b += 0.5) {
        mix.add(at(b), hiHat(false, seed++), Send{0.08f, 0.35f, 0.1f, 0.0f, false});
    }
    snareRoll(mix, 24, 31.75, 0.1f, 0.45f, 500);

    // Indexed by the sixteenth within the beat. Entry 0 is never read, and entry 2 is bypassed by
    // the open hat.
    const std::array<float, 4> sixteenthGain = {0.0f, 0.7f, 0.0f, 0.8f};
    for (int b = kDropBeat; b <= kFinalBeat; ++b) {
        bool tunnel = b >= kTunnelBeat;
        bool outro = b >= kOutroBeat;
        // Outro fade gives beat 200 → 1.0, 204 → 0.7 and 207 → 0.475. Beat 208 would give 0.4, so
        // the next line restores full level for the last hit.
        float fade = outro ? 1.0f - 0.6f * static_cast<float>(b - kOutroBeat) / 8.0f : 1.0f;
        if (b == kFinalBeat) fade = 1.0f;
        mix.add(at(b), kickDrum(tunnel ? 1.0f : 0.7f), Send{0.85f * fade, 0.0f, 0.03f, 0.0f, false});
        if (tunnel) mix.add(at(b), beatHit(seed++), Send{0.55f * fade, 0.0f, 0.18f, 0.0f, false});
        // From beat 200 on, claps and hats stop, leaving only the fading kick and layered hit.
        if (outro) continue;
        // Odd beats are the second and fourth of each bar, since bars start on multiples of four.
        if (b % 2 == 1) mix.add(at(b), handClap(seed++), Send{tunnel ? 0.36f : 0.32f, 0.0f, 0.2f, 0.0f, false});
        for (int s = 1; s < 4; ++s) {
            bool open = s == 2;
            // The ternary binds loosest, so the open hat is a flat 0.17. Closed hats get 0.077 or
            // 0.088, plus 0.03 in the tunnel.
            float g = open ? 0.17f : 0.11f * sixteenthGain[s] + (tunnel ? 0.03f : 0.0f);
            mix.add(at(b + s * 0.25), hiHat(open, seed++), Send{g, open ? -0.2f : 0.3f, 0.05f, 0.0f, false});
        }
    }
    // The roll runs from beat 96 to 103.75 over the pivot bars, ending a sixteenth before the
    // tunnel.
    snareRoll(mix, kBuildBeat, kTunnelBeat - 0.25, 0.08f, 0.4f, 900);

    // Cymbals mark each section and every fourth bar within it.
    for (int b = kDropBeat; b < kOutroBeat; b += 16) {
        // The second Send value is -0.3 on multiples of 32 and 0.3 on the others, alternating from
        // crash to crash.
        mix.add(at(b), crashCymbal(seed++), Send{0.2f, b % 32 ? 0.3f : -0.3f, 0.25f, 0.0f, false});
    }
    for (int b : {kDropBeat, kTunnelBeat, kFinalBeat}) {
        mix.add(at(b), impactBoom(seed++), Send{0.55f, 0.0f, 0.3f, 0.0f, false});
    }
    mix.add(at(kFinalBeat), crashCymbal(seed++), Send{0.28f, 0.0f, 0.5f, 0.0f, false});
}

void bass(Mix& mix) {
    // Intro: a held drone on each chord's root.
    for (int bar = 0; bar < 8;) {
        // The loop visits bars 0, 2, 4, 5 and 6 and ends at 8, matching the intro's chord changes.
        int span = (bar < 4 || bar >= 6) ? 2 : 1;
        // The drone sits an octave above the root (Am7: 33 + 12 = 45) and lasts 95% of its span.
        mix.add(at(bar * 4), subDrone(chordOfBar(bar).root + 12, at(span * 4) * 0.95),
                Send{0.16f, 0.0f, 0.0f, 0.0f, false});
        bar += span;
    }
    // Drop: the off-beat bass, one note between each pair of kicks, every other one an octave
    // up. Tunnel: it rolls, three sixteenths between the kicks, the middle one an octave up.
    for (int b = kDropBeat; b < kOutroBeat; ++b) {
        const Chord& chord = chordOfBar(b / 4);
        if (b < kTunnelBeat) {
            // Each note comes half a beat after the kick. In bar 8, beat 32 plays 45 and beat 33
            // plays 57.
            int note = chord.root + 12 + (b % 2 ? 12 : 0);
            mix.add(at(b + 0.5), bassNote(note, at(0.4), 0.4f), Send{0.3f, 0.0f, 0.0f, 0.0f, true});
            continue;
        }
        // Sixteenths at b + 0.25, 0.5 and 0.75 fill between the kicks. The middle one is an octave
        // up and the last is brighter (0.65).
        for (int s = 1; s < 4; ++s) {
            int note = chord.root + 12 + (s == 2 ? 12 : 0);
            float bright = 0.55f + 0.1f * static_cast<float>(s == 3);
            mix.add(at(b + 0.25 * s), bassNote(note, at(0.2), bright), Send{0.23f, 0.0f, 0.0f, 0.0f, true});
        }
    }
    // The length of 1.4 is in seconds, not beats passed through at(). Note 47 is Bm7's root an
    // octave up.
    mix.add(at(kFinalBeat), bassNote(kBm7.root + 12, 1.4, 0.3f), Send{0.4f, 0.0f, 0.1f, 0.0f, false});
}

void pads(Mix& mix) {
    uint32_t seed = 7000;
    // Intro chords last two bars, one bar at the turnaround; the rise holds E and opens up.
    const int introBars[] = {0, 2, 4, 5, 6};
    const int introSpans[] = {2, 2, 1, 1, 2};
    for (int i = 0; i < 5; ++i) {
        int bar = introBars[i];
        // Bar 6 is the E under the rise. Its padChord values go from 600 and 1600 to 700 and 7000.
        bool rise = bar == 6;
        mix.add(at(bar * 4),
                padChord(chordOfBar(bar).notes, at(introSpans[i] * 4) * 0.97, rise ? 700.0f : 600.0f,
                         rise ? 7000.0f : 1600.0f, seed++),
                Send{rise ? 0.3f : 0.26f, 0.0f, 0.45f, 0.0f, false});
    }
    // One pad per bar from bar 8 to 49, each 97% of a bar so the attacks stay separate.
    for (int bar = kDropBeat / 4; bar < kOutroBeat / 4; ++bar) {
        bool tunnel = bar >= kTunnelBeat / 4;
        mix.add(at(bar * 4),
                padChord(chordOfBar(bar).notes, at(4) * 0.97, tunnel ? 2200.0f : 1800.0f, tunnel ? 4500.0f : 3200.0f,
                         seed++),
                Send{0.24f, 0.0f, 0.3f, 0.0f, true});
    }
    mix.add(at(kOutroBeat), padChord(kBm7.notes, at(8) * 0.97, 2500.0f, 900.0f, seed++),
            Send{0.26f, 0.0f, 0.45f, 0.0f, false});
    // The final chord adds MIDI 71 to Bm7's four notes. Its 1.8 is in seconds.
    std::vector<int> last = kBm7.notes;
    last.push_back(71);
    mix.add(at(kFinalBeat), padChord(last, 1.8, 3000.0f, 400.0f, seed++), Send{0.3f, 0.0f, 0.6f, 0.0f, false});
}

void arpeggios(Mix& mix) {
    // Intro bells: eighths across the chord, an octave up, answered by the delay.
    const int bellOrder[8] = {0, 2, 3, 1, 2, 3, 1, 3};
    // Eighths 16 to 45 are beats 8 to 22.5, which is bars 2 to 5. The second Send value flips sign
    // each eighth.
    for (int e = 16; e < 46; ++e) {
        double beat = e * 0.5;
        const Chord& chord = chordOfBar(static_cast<int>(beat) / 4);
        int note = chord.notes[bellOrder[e % 8]] + 12;
        mix.add(at(beat), bellNote(note), Send{0.1f, e % 2 ? 0.35f : -0.35f, 0.35f, 0.3f, false});
    }
    // The bells come back for the tunnel's last bars and the outro, where the lead has gone.
    for (int e = 2 * 184; e < 2 * kFinalBeat; ++e) {
        double beat = e * 0.5;
        const Chord& chord = chordOfBar(static_cast<int>(beat) / 4);
        // The fade gives 1 up to beat 200, 0.75 at 204 and about 0.53 at 207.5.
        float fade = beat < kOutroBeat ? 1.0f : 1.0f - 0.5f * static_cast<float>(beat - kOutroBeat) / 8.0f;
        mix.add(at(beat), bellNote(chord.notes[bellOrder[e % 8]] + 12),
                Send{0.08f * fade, e % 2 ? 0.35f : -0.35f, 0.35f, 0.3f, false});
    }
    // Sixteenth plucks, up and down the chord two octaves up; in the tunnel the filter breathes
    // over eight bars.
    const int pluckOrder[8] = {0, 1, 2, 3, 2, 3, 1, 2};
    for (int b = kDropBeat; b < kOutroBeat; ++b) {
        int bar = b / 4;
        bool tunnel = b >= kTunnelBeat;
        const Chord& chord = chordOfBar(bar);
        // The raised cosine over an eight-bar loop gives a cutoff of 1800 at bar%8 = 0, 3900 at 2
        // and 6000 at 4, then back down.
        double cycle = (bar % 8) / 8.0;
        float cutoff =
            tunnel ? static_cast<float>(1800.0 + 4200.0 * (0.5 - 0.5 * std::cos(2.0 * kPi * cycle))) : 3200.0f;
        // This is true exactly while melody() plays (beats 48–95 and 120–183).
        bool underLead = (b >= 48 && b < kBuildBeat) || (b >= 120 && b < 184);
        float gain = underLead ? 0.045f : 0.07f;
        for (int s = 0; s < 4; ++s) {
            // The sixteenth index mod 8 walks pluckOrder every two beats. For beat 33, s = 1 gives
            // 133 % 8 = 5, the top note.
            int step = (b * 4 + s) % 8;
            int note = chord.notes[pluckOrder[step]] + (tunnel ? 24 : 12);
            mix.add(at(b + 0.25 * s), arpNote(note, cutoff), Send{gain, s % 2 ? 0.45f : -0.45f, 0.2f, 0.22f, true});
        }
    }
}

// Repeats at 80, 152 and 168 are quieter and doubled an octave up, and beats 96–119 carry no lead.
void melody(Mix& mix) {
    playPhrase(mix, kDropQuestion, 48, 0, 0.15f);
    playPhrase(mix, kDropAnswer, 64, 0, 0.15f);
    playPhrase(mix, kDropQuestion, 80, 0, 0.13f);
    playPhrase(mix, kDropQuestion, 80, 12, 0.06f);
    playPhrase(mix, kTunnelQuestion, 120, 0, 0.15f);
    playPhrase(mix, kTunnelAnswer, 136, 0, 0.15f);
    playPhrase(mix, kTunnelQuestion, 152, 0, 0.13f);
    playPhrase(mix, kTunnelQuestion, 152, 12, 0.06f);
    playPhrase(mix, kTunnelAnswer, 168, 0, 0.13f);
    playPhrase(mix, kTunnelAnswer, 168, 12, 0.06f);
}

void effects(Mix& mix) {
    // The riser lasts at(32) − 10.767 ≈ 4.0 s, so it ends on the drop.
    mix.add(kRiseSeconds, noiseRiser(at(kDropBeat) - kRiseSeconds, 42), Send{0.3f, 0.0f, 0.2f, 0.0f, false});
    // This riser lasts eight beats, about 3.69 s, from the build to the tunnel.
    mix.add(at(kBuildBeat), noiseRiser(at(kTunnelBeat - kBuildBeat), 43), Send{0.25f, 0.0f, 0.2f, 0.0f, false});
}

}  // namespace

std::vector<float> renderSong() {
    Mix mix(kSongSeconds, at(0.75));
    // One duck per kick beat from the drop to the outro, at 0.65 in the tunnel and 0.6 before it.
    for (int b = kDropBeat; b < kOutroBeat; ++b) mix.duckAt(at(b), b >= kTunnelBeat ? 0.65f : 0.6f, 0.13);
    drums(mix);
    bass(mix);
    pads(mix);
    arpeggios(mix);
    melody(mix);
    effects(mix);
    return mix.render(0.6f, 0.8f);
}

}  // namespace tools::assetgen
