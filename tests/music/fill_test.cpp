// MusicPlayer::fill on its own (no thread): the 4096-byte rule, silence, decoded music in order,
// and a damaged stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/music/ogg_fixture.h"
#include "tests/music/player_fixture.h"

using FillTest = SteppedPlayerTest;

// With no stream open, a length of at most 4096 returns 0 and writes nothing, while a longer
// length is filled entirely with zeros. The buffer holds one extra 'x' sentinel byte to catch
// writes past the length, and since untouched bytes stay 'x', counting '\0' over the whole buffer
// counts exactly what was written.
TEST_F(FillTest, WithoutStreamLongLengthsAreSilenceAndShortOnesProduceNothing) {
    const struct {
        int length;
        int produced;
    } cases[] = {{0, 0}, {100, 0}, {4096, 0}, {4097, 4097}, {176400, 176400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<char> buffer(static_cast<std::size_t>(c.length) + 1, 'x');
        EXPECT_EQ(player->fill(buffer.data(), c.length), c.produced);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '\0'), c.produced);
        EXPECT_EQ(buffer.back(), 'x') << "wrote past the length";
    }
}

TEST_F(FillTest, DecodesInOrderLeavingAtMost4096BytesThenSilence) {
    const auto& ogg = ogg_fixture::toneOgg(3);
    const std::vector<std::uint8_t> music = ogg_fixture::decodeAll(ogg);
    ogg_fixture::writeAsset("fill_order.ogg", ogg);
    player->open("fill_order.ogg", 0);

    std::vector<std::uint8_t> produced;
    // Each fill above 4096 may leave up to 4096 bytes unfilled, so these lengths return at least
    // 904 + 25904 + 4 × 172304 = 716024 bytes in total. That is more than three seconds of 16-bit
    // stereo (529200 bytes), so the stream's end and the silence after it are both reached.
    for (const int length : {4096, 5000, 30000, 176400, 176400, 176400, 176400}) {
        SCOPED_TRACE(length);
        std::vector<char> buffer(static_cast<std::size_t>(length), 'x');
        const int n = player->fill(buffer.data(), length);
        if (length <= 4096) {
            EXPECT_EQ(n, 0);
        } else {
            EXPECT_GE(n, length - 4096);
            EXPECT_LE(n, length);
        }
        // Only the returned prefix counts as output; the bytes after it keep their 'x' fill.
        produced.insert(produced.end(), buffer.begin(), buffer.begin() + n);
    }
    // This stops the test before std::equal could read past the end of produced.
    ASSERT_GT(produced.size(), music.size());
    EXPECT_TRUE(std::equal(music.begin(), music.end(), produced.begin()));
    EXPECT_TRUE(std::all_of(produced.begin() + static_cast<std::ptrdiff_t>(music.size()), produced.end(),
                            [](std::uint8_t b) { return b == 0; }));
    ogg_fixture::removeAsset("fill_order.ogg");
}

TEST_F(FillTest, DamagedPageIsReportedAndDecodingGoesOn) {
    std::vector<std::uint8_t> ogg = ogg_fixture::toneOgg(31);
    const std::vector<std::uint8_t> clean = ogg_fixture::decodeAll(ogg);
    // One page in the middle with a broken body: its checksum fails and the decoder sees a gap.
    const std::vector<std::size_t> pages = ogg_fixture::pageOffsets(ogg);
    // Requiring more than six pages keeps the middle page away from the header pages at the front.
    ASSERT_GT(pages.size(), 6u);
    const std::size_t middle = pages[pages.size() / 2];
    ogg[middle + 40] ^= 0xFF;
    ogg_fixture::writeAsset("fill_damaged.ogg", ogg);
    player->open("fill_damaged.ogg", 0);

    testing::internal::CaptureStdout();
    std::vector<std::uint8_t> produced;
    std::vector<char> buffer(176400);
    // Thirty-two fills of one second each (176400 bytes) for a 31-second piece.
    for (int i = 0; i < 32; ++i) {  // a second more than the piece
        const int n = player->fill(buffer.data(), 176400);
        produced.insert(produced.end(), buffer.begin(), buffer.begin() + n);
    }
    // The broken page must be reported exactly once, with nothing else printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error in bitstream\n");

    // Decoding went on to the true end of the piece, short by the lost page, then silence.
    const std::size_t tail = 8192;
    // The last 8192 bytes of the clean decode mark the true end of the piece, and here it is
    // searched for wherever it occurs in the output.
    const auto found = std::search(produced.begin(), produced.end(), clean.end() - tail, clean.end());
    ASSERT_NE(found, produced.end()) << "the end of the piece never came out";
    const auto end = found + tail;
    // Ending before clean.size() shows the lost page was dropped rather than replaced by silence
    // of the same length.
    EXPECT_LT(static_cast<std::size_t>(end - produced.begin()), clean.size());
    EXPECT_TRUE(std::all_of(end, produced.end(), [](std::uint8_t b) { return b == 0; }));
    ogg_fixture::removeAsset("fill_damaged.ogg");
}
