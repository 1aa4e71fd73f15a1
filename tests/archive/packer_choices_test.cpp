// What the packer chooses, seen in the sizes it reaches: audio blocks for sampled sound,
// stored entries for noise, new tables where the data changes.
#include "archive/writer/archive_writer.h"
#include "test_contents.h"

#include <gtest/gtest.h>

namespace {

using namespace testcontent;

size_t packedSize(const std::vector<uint8_t>& data, int level = 3) {
    std::vector<uint8_t> bytes;
    std::string error;
    PackOptions options;
    options.level = level;
    EXPECT_TRUE(packArchive({{"x", data}}, options, bytes, error)) << error;
    return bytes.size();
}

// LZ alone gets little out of noisy PCM; the audio predictor gets far more.
TEST(PackerChoices, SampledSoundGoesIntoAudioBlocks) {
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        double atMost;  // packed / raw
    } cases[] = {
        {"16-bit mono", pcm16(30000, 1), 0.75},
        {"16-bit stereo", pcm16(15000, 2), 0.75},
        {"8-bit three channels", pcm8(20000, 3), 0.6},
        {"8-bit four channels", pcm8(15000, 4), 0.6},
    };
    for (const auto& c : cases) EXPECT_LT(packedSize(c.data), c.atMost * c.data.size()) << c.what;
}

TEST(PackerChoices, NoiseIsStoredNotGrown) {
    const std::vector<uint8_t> noise = randomBytes(100000);
    EXPECT_LE(packedSize(noise), noise.size() + 100);
}

// Text then noise then text: coding each part with its own tables beats one table for all,
// so the whole costs little more than its parts packed apart.
TEST(PackerChoices, NewTablesWhereTheDataChanges) {
    const std::vector<uint8_t> a = text(120000, 1), noise = randomBytes(120000, 5);
    std::vector<uint8_t> mixed = a;
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const std::vector<uint8_t> b = text(120000, 2);
    mixed.insert(mixed.end(), b.begin(), b.end());
    const size_t apart = packedSize(a) + noise.size() + packedSize(b);
    EXPECT_LT(packedSize(mixed), apart + apart / 50);
}

TEST(PackerChoices, HigherLevelsDoNotPackWorse) {
    const std::vector<uint8_t> t = text(200000, 8);
    const size_t fast = packedSize(t, 1), normal = packedSize(t, 3), best = packedSize(t, 5);
    EXPECT_LE(best, normal);
    EXPECT_LE(normal, fast);
    EXPECT_LT(best, t.size() / 2);
}

}  // namespace
