// Opening the music: missing and non-Ogg assets, and the start offset (none, 30 s, past the end).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/music/ogg_fixture.h"
#include "tests/music/player_fixture.h"

using OggSourceTest = SteppedPlayerTest;

namespace {

std::string openFailure(MusicPlayer& player, const std::string& name) {
    try {
        player.open(name, 0);
    } catch (const char* text) {
        return text;
    }
    return "";
}

// Largest difference between two runs of 16-bit little-endian samples.
int largestDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
    int largest = 0;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const int x = static_cast<std::int16_t>(a[i] | a[i + 1] << 8);
        const int y = static_cast<std::int16_t>(b[i] | b[i + 1] << 8);
        largest = std::max(largest, std::abs(x - y));
    }
    return largest;
}

}  // namespace

TEST_F(OggSourceTest, MissingMusicCannotBeLoaded) {
    EXPECT_EQ(openFailure(*player, "no_such_music.ogg"), "Couldn't load audiofile");
    EXPECT_FALSE(player->streamOpen);
}

TEST_F(OggSourceTest, BytesThatAreNotOggVorbisAreRefused) {
    const std::vector<std::uint8_t> speex = [] {
        // An Ogg page whose stream is not Vorbis: the right container, the wrong codec.
        std::vector<std::uint8_t> page = ogg_fixture::toneOgg(3);
        page.resize(ogg_fixture::pageOffsets(page).at(1));
        std::copy_n("\x01SPEEX!", 7, page.begin() + 28);
        return page;
    }();
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                    0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9}},
        {"an empty file", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"an Ogg page of another codec", speex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ogg_fixture::writeAsset("not_ogg.ogg", c.bytes);
        EXPECT_EQ(openFailure(*player, "not_ogg.ogg"), "File not a OGG bitstream");
        EXPECT_FALSE(player->streamOpen);
        EXPECT_EQ(player->source, nullptr) << "the refused file was not closed";
    }
    ogg_fixture::removeAsset("not_ogg.ogg");
}

TEST_F(OggSourceTest, StartOffsetSetsWhereTheSoundBeginsAndWhereTheClockStarts) {
    const auto& ogg = ogg_fixture::toneOgg(31);
    const std::vector<std::uint8_t> music = ogg_fixture::decodeAll(ogg);
    ogg_fixture::writeAsset("offset.ogg", ogg);
    const std::size_t second = 176400;
    const struct {
        float offset;
        float clockAtStart;
        std::size_t firstByte;  // where in the piece the first sound comes from
    } cases[] = {
        {0, 0, 0},
        {30, 30, 30 * second},
        {100, 100, 0},  // past the end: the seek fails, the music plays from its beginning
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        player = std::make_unique<MusicPlayer>(nullptr);
        heard.clear();
        sleep_gate::install();
        player->open("offset.ogg", c.offset);
        EXPECT_EQ(player->startSeconds, c.offset);
        startPlaying();
        EXPECT_EQ(player->time(), c.clockAtStart);
        step(4410);
        EXPECT_FLOAT_EQ(player->time(), c.clockAtStart + 0.1f);
        ASSERT_EQ(heard.size(), 4410u * 4);
        // A seek lands on the right sample; the decoder's overlap may differ in the last bit.
        EXPECT_LE(largestDifference(heard.data(), music.data() + c.firstByte, heard.size()), 2);
        sleep_gate::open();
        player.reset();
    }
    ogg_fixture::removeAsset("offset.ogg");
}
