// Huffman code lengths by the two-queue method over sorted weights. When a length exceeds
// the limit the weights are flattened (halved, kept non-zero) and the code rebuilt; that
// converges quickly and costs little compression on real data.
#include "archive/writer/huffman_lengths.h"

#include <algorithm>
#include <numeric>

namespace {

// Lengths of an unlimited Huffman code for the used symbols, in `lengths`.
int huffman(const std::vector<uint64_t>& weights, const std::vector<int>& symbols, std::vector<uint8_t>& lengths) {
    const int m = static_cast<int>(symbols.size());
    // Nodes 0..m-1 are leaves sorted by weight; internal nodes follow in creation order,
    // whose weights never decrease, so two queues give the two lightest at each step.
    std::vector<uint64_t> w(2 * m);
    std::vector<int> parent(2 * m, -1);
    for (int i = 0; i < m; ++i) w[i] = weights[symbols[i]];
    int leaf = 0, inner = m, next = m;
    auto take = [&]() {
        if (leaf < m && (inner >= next || w[leaf] <= w[inner])) return leaf++;
        return inner++;
    };
    for (; next < 2 * m - 1; ++next) {
        const int a = take(), b = take();
        w[next] = w[a] + w[b];
        parent[a] = parent[b] = next;
    }
    std::vector<int> depth(2 * m, 0);
    int longest = 0;
    for (int i = 2 * m - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
    for (int i = 0; i < m; ++i) {
        lengths[symbols[i]] = static_cast<uint8_t>(std::min(depth[i], 255));
        longest = std::max(longest, depth[i]);
    }
    return longest;
}

}  // namespace

std::vector<uint8_t> buildCodeLengths(const uint32_t* freqs, int n, int maxLength) {
    std::vector<uint8_t> lengths(n, 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freqs[i]) used.push_back(i);
    if (used.empty()) return lengths;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    std::vector<uint64_t> weights(freqs, freqs + n);
    for (;;) {
        std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return weights[a] < weights[b]; });
        if (huffman(weights, used, lengths) <= maxLength) return lengths;
        for (int s : used) weights[s] = (weights[s] >> 1) | 1;
    }
}

std::vector<uint16_t> canonicalCodes(const uint8_t* lengths, int n) {
    uint32_t count[16] = {};
    for (int i = 0; i < n; ++i) count[lengths[i] & 15]++;
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint16_t> codes(n, 0);
    for (int i = 0; i < n; ++i)
        if (lengths[i]) codes[i] = static_cast<uint16_t>(next[lengths[i]]++);
    return codes;
}

uint64_t codedBits(const uint32_t* freqs, const uint8_t* lengths, int n) {
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) bits += uint64_t(freqs[i]) * lengths[i];
    return bits;
}
