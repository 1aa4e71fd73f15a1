// The substitute format when the device cannot make a texture of the picture's own.
#include "platform/d3dx/texture_rules.h"

#include <cstdlib>
#include <tuple>

#include "platform/d3dx/pixel_format.h"

namespace platform::d3dx {
namespace {

// How far `candidate` is from `wanted`, as a tuple compared lexicographically.
struct Distance {
    int channelsLost = 0;
    int bitsChanged = 0;
    int channelsAdded = 0;
    auto key() const { return std::tie(channelsLost, bitsChanged, channelsAdded); }
};

Distance distance(const FormatLayout& wanted, const FormatLayout& candidate) {
    Distance d;
    auto compare = [&d](int wantedBits, int candidateBits) {
        if (wantedBits && !candidateBits) ++d.channelsLost;
        if (!wantedBits && candidateBits) ++d.channelsAdded;
        if (wantedBits && candidateBits) d.bitsChanged += std::abs(wantedBits - candidateBits);
    };
    // Grey fits in colour channels (each carries it); colour squeezed into grey loses two.
    bool wantedGrey = wanted.l.bits, candidateGrey = candidate.l.bits;
    if (wantedGrey && !candidateGrey) {
        compare(wanted.l.bits, candidate.g.bits);
        if (candidate.r.bits) d.channelsAdded += 2;
    } else if (!wantedGrey && candidateGrey) {
        compare(wanted.g.bits, candidate.l.bits);
        if (wanted.r.bits) d.channelsLost += 2;
    } else {
        compare(wanted.r.bits, candidate.r.bits);
        compare(wanted.g.bits, candidate.g.bits);
        compare(wanted.b.bits, candidate.b.bits);
        compare(wanted.l.bits, candidate.l.bits);
    }
    compare(wanted.a.bits, candidate.a.bits);
    return d;
}

}  // namespace

D3DFORMAT chooseTextureFormat(D3DFORMAT wanted, const std::function<bool(D3DFORMAT)>& usable) {
    if (usable(wanted)) return wanted;
    const FormatLayout* wantedLayout = findLayout(wanted);
    if (!wantedLayout) return D3DFMT_UNKNOWN;

    const FormatLayout* best = nullptr;
    Distance bestDistance;
    for (const FormatLayout& candidate : allLayouts()) {
        if (candidate.format == wanted || !usable(candidate.format)) continue;
        Distance d = distance(*wantedLayout, candidate);
        if (!best || d.key() < bestDistance.key()) {
            best = &candidate;
            bestDistance = d;
        }
    }
    return best ? best->format : D3DFMT_UNKNOWN;
}

}  // namespace platform::d3dx
