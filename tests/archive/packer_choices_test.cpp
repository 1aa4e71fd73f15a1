// What the packer chooses, seen in the sizes it reaches: audio blocks for sampled sound,
// stored entries for noise, new tables where the data changes.
#include "archive/writer/archive_writer.h"
#include "test_contents.h"

#include <gtest/gtest.h>

namespace {

using namespace testcontent;

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// 16-bit stereo whose period is a whole number of frames: it repeats exactly.
std::vector<uint8_t> steadyTone(size_t frames) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const int16_t s = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * (i % 147) / 147.0 + c)));
            v.push_back(static_cast<uint8_t>(s & 0xFF));
            v.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    return v;
}

// Four-byte words drawn from a few dozen: the bytes look spread out, but every word repeats.
std::vector<uint8_t> fewWords(size_t n) {
    const std::vector<uint8_t> words = randomBytes(48 * 4, 21);
    uint32_t seed = 5;
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const size_t w = nextRandom(seed) % 48;
        v.insert(v.end(), words.begin() + 4 * w, words.begin() + 4 * w + 4);
    }
    v.resize(n);
    return v;
}

// Noise in pages of 4 KiB, each behind the same 16-byte header: a few near repeats, as in the
// page headers of a compressed sound file.
std::vector<uint8_t> pagedNoise(size_t pages) {
    const std::vector<uint8_t> header = randomBytes(16, 31);
    std::vector<uint8_t> v;
    for (size_t i = 0; i < pages; ++i) {
        const std::vector<uint8_t> page = randomBytes(4096 - 16, 32 + static_cast<uint32_t>(i));
        v.insert(v.end(), header.begin(), header.end());
        v.insert(v.end(), page.begin(), page.end());
    }
    return v;
}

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

// Bytes that look like noise byte by byte are not all noise: the packer still finds what repeats
// in them, near or up to a window back, and still prefers matches to audio where they are better.
TEST(PackerChoices, RepeatsInNoiseAreStillMatched) {
    const std::vector<uint8_t> near = randomBytes(30000, 6), far = randomBytes(400000, 7);
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        double atMost;  // packed / raw
    } cases[] = {
        {"noise repeated 30 kB on", joined({near, near, near}), 0.36},
        {"noise repeated 400 kB on", joined({far, far}), 0.52},
        {"four-byte words from a few dozen", fewWords(200000), 0.45},
        {"a tone repeating every 147 frames", steadyTone(80000), 0.05},
        {"noise in pages behind one header", pagedNoise(100), 1 - 800.0 / 409600},
        {"noise, then text", joined({randomBytes(100000, 8), text(100000, 4)}), 0.5 + 0.3 / 2},
    };
    for (const auto& c : cases) EXPECT_LT(packedSize(c.data), c.atMost * c.data.size()) << c.what;
}

// Sound after noise and noise after sound: each part is coded about as well as alone (within
// 1%): the noise does not stop the sound from going into audio blocks, nor the reverse.
TEST(PackerChoices, MediaPartsKeepTheirOwnCoding) {
    const std::vector<uint8_t> noise = randomBytes(100000, 11), sound = pcm16(40000, 2, 12);
    const size_t soundAlone = packedSize(sound);
    EXPECT_LT(soundAlone, sound.size() * 3 / 4);
    for (const auto& [what, data] :
         {std::pair{"noise then sound", joined({noise, sound})}, std::pair{"sound then noise", joined({sound, noise})},
          std::pair{"sound, noise, sound", joined({sound, noise, sound})}}) {
        const size_t parts = data.size() > noise.size() + sound.size() ? 2 : 1;
        EXPECT_LT(packedSize(data), (noise.size() + parts * soundAlone) * 101 / 100) << what;
    }
}

// Two copies of one noise file in a solid archive: the second costs almost nothing; apart,
// each is stored.
TEST(PackerChoices, SolidCopyOfNoiseIsAMatch) {
    const std::vector<uint8_t> noise = randomBytes(250000, 13);
    for (const bool solid : {false, true}) {
        PackOptions options;
        options.solid = solid;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(packArchive({{"a.jpg", noise}, {"b.jpg", noise}}, options, bytes, error)) << error;
        if (solid)
            EXPECT_LT(bytes.size(), noise.size() + noise.size() / 50);
        else
            EXPECT_GE(bytes.size(), 2 * noise.size());
    }
}

TEST(PackerChoices, HigherLevelsDoNotPackWorse) {
    const std::vector<uint8_t> t = text(200000, 8);
    const size_t fast = packedSize(t, 1), normal = packedSize(t, 3), best = packedSize(t, 5);
    EXPECT_LE(best, normal);
    EXPECT_LE(normal, fast);
    EXPECT_LT(best, t.size() / 2);
}

}  // namespace
