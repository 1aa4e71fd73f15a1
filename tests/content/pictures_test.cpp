// The pictures as decoded by libjpeg and libpng: sizes and kinds the demo expects, and the
// properties each is made for.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>

#include "tests/content/decoders.h"
#include "tests/content/paths.h"

namespace content {
namespace {

enum class Kind { Jpeg, Png };

// components is bytes per decoded pixel; alpha is the expected hasAlphaChannel.
struct Expected {
    const char* name;
    Kind kind;
    int width, height;
    int components;
    bool alpha;
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.name; }

const Expected kPictures[] = {
    {"tolvane.jpg", Kind::Jpeg, 640, 480, 3, false},  {"tolvane2.jpg", Kind::Jpeg, 640, 480, 3, false},
    {"tolvane3.jpg", Kind::Jpeg, 640, 480, 3, false}, {"tolvane4.jpg", Kind::Jpeg, 640, 480, 3, false},
    {"glowie.jpg", Kind::Jpeg, 256, 256, 3, false},   {"crack.jpg", Kind::Jpeg, 512, 512, 3, false},
    {"noe_kult.png", Kind::Png, 640, 480, 3, false},  {"tolvanelogo.png", Kind::Png, 512, 256, 4, true},
};

Picture load(const std::string& name) {
    Picture p;
    std::string error;
    // Picks the decoder by a ".png" suffix; any other name goes to the JPEG reader.
    bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    bool ok = png ? decodePng(dataFile(name), &p, &error) : decodeJpeg(dataFile(name), &p, &error);
    // EXPECT rather than ASSERT, so a failure is recorded and an empty Picture is returned; the
    // caller's size checks then fail too.
    EXPECT_TRUE(ok) << error;
    return p;
}

class Pictures : public ::testing::TestWithParam<Expected> {};

TEST_P(Pictures, DecodeToTheirSizeAndKind) {
    const Expected& e = GetParam();
    Picture p = load(e.name);
    EXPECT_EQ(p.width, e.width);
    EXPECT_EQ(p.height, e.height);
    EXPECT_EQ(p.components, e.components);
    EXPECT_EQ(p.hasAlphaChannel, e.alpha);
    // The decoders add no row padding for 8-bit samples. For example, 512 × 256 × 4 = 524288
    // bytes.
    EXPECT_EQ(p.pixels.size(), static_cast<size_t>(e.width) * e.height * e.components);
}

// gtest names take only letters, digits and underscores, so "tolvane.jpg" becomes "tolvane_jpg".
INSTANTIATE_TEST_SUITE_P(Content, Pictures, ::testing::ValuesIn(kPictures), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

// Mean colour of each cell of an 8 × 6 grid: a thumbnail to compare pictures by.
std::vector<double> thumbnail(const Picture& p) {
    // 48 cells with three colour sums each; the picture must have three components per pixel.
    std::vector<double> cells(8 * 6 * 3, 0.0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The row band is y·6/height and the column is x·8/width. For 640 × 480, pixel (639,
            // 479) gives 5·8 + 7 = 47, the last cell.
            int cell = (y * 6 / p.height) * 8 + x * 8 / p.width;
            for (int c = 0; c < 3; ++c) cells[cell * 3 + c] += p.pixels[(static_cast<size_t>(y) * p.width + x) * 3 + c];
        }
    }
    // Integer division gives 80 × 60 = 4800 pixels per cell for 640 × 480, which is exact because
    // 640 and 480 divide evenly.
    double perCell = static_cast<double>(p.width / 8) * (p.height / 6);
    for (double& v : cells) v /= perCell;
    return cells;
}

TEST(Photographs, AreDistinctAtAGlanceAndFullOfDetail) {
    const char* names[] = {"tolvane.jpg", "tolvane2.jpg", "tolvane3.jpg", "tolvane4.jpg"};
    std::vector<std::vector<double>> thumbs;
    for (const char* n : names) {
        Picture p = load(n);
        ASSERT_EQ(p.components, 3) << n;
        thumbs.push_back(thumbnail(p));
        // Spread of brightness over the picture: a flat or nearly flat fill fails this.
        double sum = 0.0, sq = 0.0;
        for (uint8_t v : p.pixels) {
            sum += v;
            sq += static_cast<double>(v) * v;
        }
        double mean = sum / p.pixels.size();
        // Standard deviation over every byte of every channel, computed as sqrt(E[v²] − mean²) on
        // a 0..255 scale.
        EXPECT_GT(std::sqrt(sq / p.pixels.size() - mean * mean), 25.0) << n;
    }
    for (size_t a = 0; a < thumbs.size(); ++a) {
        for (size_t b = a + 1; b < thumbs.size(); ++b) {
            double diff = 0.0;
            for (size_t i = 0; i < thumbs[a].size(); ++i) diff += std::fabs(thumbs[a][i] - thumbs[b][i]);
            // Mean absolute difference over the 144 cell colours; pairs must differ by more than
            // 20 on average.
            EXPECT_GT(diff / thumbs[a].size(), 20.0) << names[a] << " and " << names[b] << " look alike";
        }
    }
}

TEST(GlowFrame, IsBlackAtItsBorderAndBrightOnTheFrame) {
    // Drawn additively on 20 × 20 squares: any light at the border would outline the square.
    Picture p = load("glowie.jpg");
    ASSERT_EQ(p.components, 3);
    int borderMax = 0, inside = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            int v = 0;
            // A pixel's brightness is the largest of its three channels.
            for (int c = 0; c < 3; ++c) v = std::max<int>(v, p.pixels[(static_cast<size_t>(y) * p.width + x) * 3 + c]);
            // The border is only the outermost one-pixel ring.
            if (x == 0 || y == 0 || x == p.width - 1 || y == p.height - 1) {
                borderMax = std::max(borderMax, v);
            } else {
                inside = std::max(inside, v);
            }
        }
    }
    EXPECT_LE(borderMax, 8);
    EXPECT_GE(inside, 200);
}

TEST(Logo, IsPartlyTransparentAndPartlyOpaque) {
    Picture p = load("tolvanelogo.png");
    ASSERT_EQ(p.components, 4);
    size_t clear = 0, solid = 0, pixels = p.pixels.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t a = p.pixels[i * 4 + 3];
        // Below 13 and above 242 are about 5% from each end of 0..255. More than a third of the
        // pixels must be clear, and more than a twentieth solid.
        clear += a < 13;
        solid += a > 242;
    }
    EXPECT_GT(clear, pixels / 3);
    EXPECT_GT(solid, pixels / 20);
}

}  // namespace
}  // namespace content
