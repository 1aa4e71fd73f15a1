// PPM, TGA and DDS files to textures, built byte by byte: texel values, orientation, channel
// order and alpha, a DDS file's own mip levels, and damaged files.
#include <gtest/gtest.h>

#include <string>

#include "platform/d3dx9.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using fixtures::Bytes;

// The number of bytes levelBytes must read per texel for each format the cases expect; X8R8G8B8
// and A8R8G8B8 fall to the default 4.
UINT texelBytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_L8: return 1;
        case D3DFMT_A8L8:
        case D3DFMT_L16: return 2;
        case D3DFMT_A16B16G16R16: return 8;
        default: return 4;
    }
}

// Each value becomes two bytes, low first: 0xF800 gives 0x00, 0xF8. This is the order in which
// 16-bit TGA texels and DXT end points are stored.
Bytes le16s(std::initializer_list<unsigned> values) {
    Bytes out;
    for (unsigned v : values) out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    return out;
}

// Top-left red, top-right green, bottom-left blue, bottom-right (10, 20, 30), as X8R8G8B8 bytes.
const Bytes kQuadrants = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 30, 20, 10, 255};

// A 4 × 4 DXT block set repeated row by row: `row` is the level's first row, B, G, R, A.
Bytes fourRows(const Bytes& row) {
    Bytes out;
    // All four rows of the 4 × 4 level are the same.
    for (int i = 0; i < 4; ++i) out.insert(out.end(), row.begin(), row.end());
    return out;
}

TEST(ImageKinds, DecodeToTheirTexels) {
    // One file with the format, size and level-0 bytes the loader must produce from it.
    struct Case {
        std::string name;
        Bytes file;
        D3DFORMAT format;
        UINT width, height;
        Bytes level;  // level 0, rows top to bottom
    };
    // In reading order red, green, blue and (10, 20, 30), which kQuadrants holds as B, G, R, A.
    std::vector<unsigned> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    // Divided by 257 these are the 8-bit samples: 65535 gives 255, 2570 gives 10, 5140 gives 20
    // and 7710 gives 30, so kQuadrants is expected again.
    std::vector<unsigned> rgb16 = {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 2570, 5140, 7710};

    fixtures::TgaLayout tga24;  // bottom-up: the bottom row comes first
    // Texels are B, G, R: the bottom row holds blue and (R 10, G 20, B 30), and the top row red
    // and green, so flipping gives kQuadrants.
    tga24.body = {255, 0, 0, 30, 20, 10, 0, 0, 255, 0, 255, 0};
    fixtures::TgaLayout tga32 = tga24;
    tga32.depth = 32, tga32.descriptor = 0x28;  // top-down, 8 alpha bits
    // B, G, R, A and top-down, so the expected level is the body itself.
    tga32.body = {0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 0, 30, 20, 10, 64};
    fixtures::TgaLayout tgaTopRight = tga24;
    // Right to left, each row's first stored texel is its right end, so green comes before red.
    tgaTopRight.descriptor = 0x30;  // top-down, right to left
    // The ID sits between header and texels; the loader must skip it by the header's length byte.
    tgaTopRight.id = {'i', 'd'};
    tgaTopRight.body = {0, 255, 0, 0, 0, 255, 30, 20, 10, 255, 0, 0};
    fixtures::TgaLayout tgaRle = tga24;
    tgaRle.imageType = 10, tgaRle.descriptor = 0x20;
    // A packet's high bit marks a run and its low seven bits hold the count minus one: 0x81
    // repeats red twice, and 0x01 lists blue and (10, 20, 30).
    tgaRle.body = {0x81, 0, 0, 255, 0x01, 255, 0, 0, 30, 20, 10};  // a run of 2, then 2 listed
    fixtures::TgaLayout tgaRleAcross = tgaRle;
    // The third red texel comes from the same packet but lands in the second row.
    tgaRleAcross.body = {0x82, 0, 0, 255, 0x00, 30, 20, 10};  // a run of 3 over the row's end
    fixtures::TgaLayout tgaGrey = tga24;
    tgaGrey.imageType = 3, tgaGrey.depth = 8, tgaGrey.descriptor = 0x20;
    tgaGrey.body = {0, 100, 200, 255};
    fixtures::TgaLayout tgaGreyAlphaRle = tgaGrey;
    // Type 11 is grey (3) plus run-length (8); each texel is grey then alpha, and 0x83 repeats
    // (50, 200) over all four. A8L8 stores grey in the low byte and alpha in the high byte.
    tgaGreyAlphaRle.imageType = 11, tgaGreyAlphaRle.depth = 16, tgaGreyAlphaRle.descriptor = 0x28;
    tgaGreyAlphaRle.body = {0x83, 50, 200};
    fixtures::TgaLayout tgaMapped = tga24;
    tgaMapped.imageType = 1, tgaMapped.depth = 8, tgaMapped.descriptor = 0x20;
    // Because the map starts at entry 4, indices 4 to 7 pick the stored entries 0 to 3: red,
    // green, blue and (10, 20, 30), as B, G, R.
    tgaMapped.mapFirst = 4, tgaMapped.mapEntryBits = 24;
    tgaMapped.map = {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10};
    tgaMapped.body = {4, 5, 6, 7};
    fixtures::TgaLayout tga16 = tga24;
    tga16.depth = 16, tga16.descriptor = 0x21;  // top-down, one alpha bit
    // 0xFC00 is opaque red, 0x03E0 is green with the alpha bit clear, 0x801F is opaque blue and 0
    // is transparent black; a 5-bit 31 widens to 255.
    tga16.body = le16s({0xFC00, 0x03E0, 0x801F, 0x0000});

    fixtures::DdsLayout argb;
    // 0x41 is RGB plus alpha pixels, read through the alpha mask set next; the data is B, G, R, A
    // and is expected unchanged.
    argb.pixelFlags = 0x41;
    argb.masks[3] = 0xFF000000;
    argb.data = {0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 0, 30, 20, 10, 64};
    fixtures::DdsLayout rgb24;
    // Three bytes per texel under the default masks, stored B, G, R; X8R8G8B8 adds alpha 255.
    rgb24.bitCount = 24;
    rgb24.data = {0, 0, 255, 0, 255, 0, 255, 0, 0, 30, 20, 10};
    fixtures::DdsLayout rgb565;
    rgb565.bitCount = 16;
    // 0xF800, 0x07E0 and 0x001F fill the red, green and blue fields and each widens to 255; 0
    // stays black.
    rgb565.masks[0] = 0xF800, rgb565.masks[1] = 0x07E0, rgb565.masks[2] = 0x001F;
    rgb565.data = le16s({0xF800, 0x07E0, 0x001F, 0});
    fixtures::DdsLayout lum;
    lum.pixelFlags = 0x20000, lum.bitCount = 8;
    lum.masks[0] = 0xFF, lum.masks[1] = lum.masks[2] = 0;
    lum.data = {0, 100, 200, 255};
    // DXT: red and blue 5-6-5 end points; each row's texels take indices 0, 1, 2, 3.
    fixtures::DdsLayout dxt1;
    // A single 4 × 4 block.
    dxt1.width = dxt1.height = 4;
    dxt1.pixelFlags = 0x4, dxt1.code = "DXT1";
    // Red before blue: the first end point is greater, which selects four-colour mode.
    dxt1.data = le16s({0xF800, 0x001F});
    // 0xE4 is 11 10 01 00, read from the low bits, so a row's texels take indices 0, 1, 2 and 3:
    // red, blue, two thirds red (R 170, B 85) and one third red (R 85, B 170).
    dxt1.data.insert(dxt1.data.end(), {0xE4, 0xE4, 0xE4, 0xE4});
    fixtures::DdsLayout dxt1Transparent = dxt1;
    // With blue first, index 2 is the midpoint (127, 0, 127) and index 3 is transparent black.
    dxt1Transparent.data = le16s({0x001F, 0xF800});  // first <= second: three colours and transparent
    dxt1Transparent.data.insert(dxt1Transparent.data.end(), {0xE4, 0xE4, 0xE4, 0xE4});
    fixtures::DdsLayout dxt3 = dxt1;
    dxt3.code = "DXT3";
    // Each row is the little-endian word 0x18F0, whose nibbles from the low end are 0, 15, 8 and
    // 1; multiplied by 17 they give alphas 0, 255, 136 and 17.
    dxt3.data = {0xF0, 0x18, 0xF0, 0x18, 0xF0, 0x18, 0xF0, 0x18};  // alpha 0, F, 8, 1 in each row
    Bytes redBlock = le16s({0xF800, 0x001F});
    // All colour indices are 0, so every texel takes the first end point, red.
    redBlock.insert(redBlock.end(), {0, 0, 0, 0});
    dxt3.data.insert(dxt3.data.end(), redBlock.begin(), redBlock.end());
    fixtures::DdsLayout dxt5 = dxt3;
    dxt5.code = "DXT5";
    // Alpha end points 255 > 0 give eight levels: index 2 is 6 × 255 / 7 ≈ 219 and index 7 is 255
    // / 7 ≈ 36. Each index has 3 bits, so a row takes 12.
    std::uint64_t rowIndices = 0 | 1 << 3 | 2 << 6 | 7 << 9;  // alpha 255, 0, 6/7, 1/7
    // The row's 12 bits repeated for four rows fill 48 bits.
    std::uint64_t indices = rowIndices | rowIndices << 12 | rowIndices << 24 | rowIndices << 36;
    dxt5.data = {255, 0};
    // The six index bytes, low first, follow the two alpha end points.
    for (int i = 0; i < 6; ++i) dxt5.data.push_back(std::uint8_t(indices >> (8 * i)));
    dxt5.data.insert(dxt5.data.end(), redBlock.begin(), redBlock.end());

    Case cases[] = {
        {"ppm binary", fixtures::ppm("P6", 2, 2, 255, rgb), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"ppm text", fixtures::ppm("P3", 2, 2, 255, rgb), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"ppm binary 16-bit", fixtures::ppm("P6", 2, 2, 65535, rgb16), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"ppm text 16-bit", fixtures::ppm("P3", 2, 2, 65535, rgb16), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"ppm text, maximum 15",
         fixtures::ppm("P3", 2, 2, 15, {15, 0, 0, 0, 15, 0, 0, 0, 15, 1, 2, 3}),
         D3DFMT_X8R8G8B8,
         2,
         2,
         {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 51, 34, 17, 255}},
        {"pgm binary", fixtures::ppm("P5", 2, 2, 255, {0, 100, 200, 255}), D3DFMT_L8, 2, 2, {0, 100, 200, 255}},
        {"pgm text, maximum 1000",
         fixtures::ppm("P2", 2, 2, 1000, {0, 500, 1000, 4}),
         D3DFMT_L8,
         2,
         2,
         {0, 128, 255, 1}},
        {"tga 24 bits bottom-up", fixtures::tga(tga24), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"tga 32 bits with alpha, top-down", fixtures::tga(tga32), D3DFMT_A8R8G8B8, 2, 2, tga32.body},
        {"tga right to left, with an ID", fixtures::tga(tgaTopRight), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"tga run-length",
         fixtures::tga(tgaRle),
         D3DFMT_X8R8G8B8,
         2,
         2,
         {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 30, 20, 10, 255}},
        {"tga run over a row's end",
         fixtures::tga(tgaRleAcross),
         D3DFMT_X8R8G8B8,
         2,
         2,
         {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 30, 20, 10, 255}},
        {"tga grey", fixtures::tga(tgaGrey), D3DFMT_L8, 2, 2, {0, 100, 200, 255}},
        {"tga grey and alpha, run-length",
         fixtures::tga(tgaGreyAlphaRle),
         D3DFMT_A8L8,
         2,
         2,
         {50, 200, 50, 200, 50, 200, 50, 200}},
        {"tga colour-mapped from entry 4", fixtures::tga(tgaMapped), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"tga 16 bits with an alpha bit",
         fixtures::tga(tga16),
         D3DFMT_A8R8G8B8,
         2,
         2,
         {0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0}},
        {"dds A8R8G8B8", fixtures::dds(argb), D3DFMT_A8R8G8B8, 2, 2, argb.data},
        {"dds R8G8B8", fixtures::dds(rgb24), D3DFMT_X8R8G8B8, 2, 2, kQuadrants},
        {"dds R5G6B5",
         fixtures::dds(rgb565),
         D3DFMT_X8R8G8B8,
         2,
         2,
         {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255}},
        {"dds L8", fixtures::dds(lum), D3DFMT_L8, 2, 2, {0, 100, 200, 255}},
        {"dds DXT1", fixtures::dds(dxt1), D3DFMT_X8R8G8B8, 4, 4,
         fourRows({0, 0, 255, 255, 255, 0, 0, 255, 85, 0, 170, 255, 170, 0, 85, 255})},
        {"dds DXT1 with transparency", fixtures::dds(dxt1Transparent), D3DFMT_A8R8G8B8, 4, 4,
         fourRows({255, 0, 0, 255, 0, 0, 255, 255, 127, 0, 127, 255, 0, 0, 0, 0})},
        {"dds DXT3", fixtures::dds(dxt3), D3DFMT_A8R8G8B8, 4, 4,
         fourRows({0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 136, 0, 0, 255, 17})},
        {"dds DXT5", fixtures::dds(dxt5), D3DFMT_A8R8G8B8, 4, 4,
         fourRows({0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 219, 0, 0, 255, 36})},
    };
    // One software device serves every case, and SCOPED_TRACE names the case that fails.
    fixtures::SoftDevice soft;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, c.file.data(), UINT(c.file.size()), &t.texture),
                  D3D_OK);
        D3DSURFACE_DESC desc = fixtures::levelDesc(t.texture, 0);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, c.width);
        EXPECT_EQ(desc.Height, c.height);
        // Compares all of level 0 from top to bottom, read with the texel size of the expected
        // format.
        EXPECT_EQ(fixtures::levelBytes(t.texture, 0, texelBytes(c.format)), c.level);
    }
}

// A DDS file's lower levels become the texture's while they match in size; levels the file
// lacks are box-filtered from the last one it brought.
TEST(ImageKinds, DdsKeepsTheFilesMipLevels) {
    // A side × side level filled with one B, G, R, A texel.
    auto level = [](int side, std::initializer_list<std::uint8_t> bgra) {
        Bytes out;
        for (int i = 0; i < side * side; ++i) out.insert(out.end(), bgra);
        return out;
    };
    // A 4 × 4 red level, a 2 × 2 green one and a 1 × 1 blue one: the full chain for a 4 × 4
    // texture.
    Bytes red = level(4, {0, 0, 255, 255}), green = level(2, {0, 255, 0, 255}), blue = level(1, {255, 0, 0, 255});
    fixtures::DdsLayout three;
    three.width = three.height = 4;
    // A non-zero count also sets the mip-count flag and the mipmap caps in the header.
    three.mipLevels = 3;
    three.pixelFlags = 0x41;
    three.masks[3] = 0xFF000000;
    three.data = red;
    three.data.insert(three.data.end(), green.begin(), green.end());
    three.data.insert(three.data.end(), blue.begin(), blue.end());
    fixtures::DdsLayout two = three;
    two.mipLevels = 2;
    // Cutting the data after green leaves level 2 to the loader, which must box-filter the 2 × 2
    // green level into 1 × 1 green.
    two.data.resize(red.size() + green.size());

    fixtures::SoftDevice soft;
    for (const auto& [file, lastLevel] :
         {std::pair{fixtures::dds(three), blue}, std::pair{fixtures::dds(two), level(1, {0, 255, 0, 255})}}) {
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, file.data(), UINT(file.size()), &t.texture), D3D_OK);
        // Both files must give the full three-level chain, although the second file holds only two
        // levels.
        ASSERT_EQ(t.texture->GetLevelCount(), 3u);
        EXPECT_EQ(fixtures::levelBytes(t.texture, 0, 4), red);
        EXPECT_EQ(fixtures::levelBytes(t.texture, 1, 4), green);
        EXPECT_EQ(fixtures::levelBytes(t.texture, 2, 4), lastLevel);
    }
}

TEST(ImageKinds, DamagedFilesAreInvalidData) {
    std::vector<unsigned> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    Bytes ppmShort = fixtures::ppm("P6", 2, 2, 255, rgb);
    // Removes the last texel's three bytes.
    ppmShort.resize(ppmShort.size() - 3);
    Bytes ppmTextShort = fixtures::ppm("P3", 2, 2, 255, rgb);
    // The text ends "10 20 30 "; removing 8 characters leaves a final "1", so only ten of the
    // twelve samples remain.
    ppmTextShort.resize(ppmTextShort.size() - 8);
    Bytes ppmLetter = fixtures::ppm("P3", 2, 2, 255, rgb);
    // The byte before the trailing space is the last digit of 30, so the sample reads "3x".
    ppmLetter[ppmLetter.size() - 2] = 'x';
    // The header stops after the size line, with no maximum.
    Bytes ppmNoMaximum = {'P', '6', '\n', '2', ' ', '2', '\n'};

    fixtures::TgaLayout tga;
    tga.body = {255, 0, 0, 30, 20, 10, 0, 0, 255, 0, 255, 0};
    Bytes tgaShort = fixtures::tga(tga);
    // Removes the last texel's final byte.
    tgaShort.pop_back();
    fixtures::TgaLayout tgaRle = tga;
    tgaRle.imageType = 10;
    tgaRle.body = {0x81, 0, 0, 255, 0x01, 255, 0};  // the listed packet stops inside a texel
    fixtures::TgaLayout tgaMapped = tga;
    tgaMapped.imageType = 1, tgaMapped.depth = 8, tgaMapped.mapEntryBits = 24;
    // Two 24-bit entries, so only indices 0 and 1 are in the map.
    tgaMapped.map = {0, 0, 255, 0, 255, 0};
    tgaMapped.body = {0, 1, 2, 0};  // entry 2 is not in the map

    fixtures::DdsLayout dds;
    dds.pixelFlags = 0x41;
    dds.masks[3] = 0xFF000000;
    // 16 bytes, exactly one 2 × 2 level at 32 bits.
    dds.data.assign(16, 7);
    Bytes ddsShort = fixtures::dds(dds);
    ddsShort.pop_back();
    fixtures::DdsLayout ddsMips = dds;
    // The data still holds only the 2 × 2 level.
    ddsMips.mipLevels = 2;  // the 1 × 1 level is missing
    fixtures::DdsLayout ddsUnknown = dds;
    ddsUnknown.pixelFlags = 0x4, ddsUnknown.code = "ATI2";
    fixtures::DdsLayout dxtShort = dds;
    dxtShort.width = dxtShort.height = 8;
    dxtShort.pixelFlags = 0x4, dxtShort.code = "DXT5";
    // An 8 × 8 DXT5 image is 2 × 2 blocks of 16 bytes, 64 in all; 48 are given.
    dxtShort.data.assign(3 * 16, 0);  // four blocks needed

    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"ppm cut short", ppmShort},
        {"ppm text cut short", ppmTextShort},
        {"ppm text with a letter", ppmLetter},
        {"ppm without maximum", ppmNoMaximum},
        {"ppm maximum 0", fixtures::ppm("P6", 1, 1, 0, {0, 0, 0})},
        {"ppm maximum above 65535", fixtures::ppm("P3", 1, 1, 65536, {0, 0, 0})},
        {"tga cut short", tgaShort},
        {"tga packet cut short", fixtures::tga(tgaRle)},
        {"tga index outside the map", fixtures::tga(tgaMapped)},
        {"dds cut short", ddsShort},
        {"dds missing a mip level", fixtures::dds(ddsMips)},
        {"dds unknown code", fixtures::dds(ddsUnknown)},
        {"dxt5 cut short", fixtures::dds(dxtShort)},
    };
    fixtures::SoftDevice soft;
    for (const Case& c : cases) {
        fixtures::TextureRef t;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, c.bytes.data(), UINT(c.bytes.size()), &t.texture),
                  D3DXERR_INVALIDDATA)
            << c.name;
        // A failed load must leave the texture pointer null.
        EXPECT_EQ(t.texture, nullptr) << c.name;
    }
    // Every cut of a valid file is damaged (ASan watches the reads), except a text PPM cut inside
    // its last number, which still reads as one.
    Bytes ppmText = fixtures::ppm("P3", 2, 2, 255, rgb);
    // Tries every prefix from one byte up to one byte short of the whole, so cuts land in the
    // headers as well as in the data.
    for (const Bytes& whole : {ppmText, fixtures::tga(tga), fixtures::dds(dds), fixtures::dds(dxtShort)})
        for (size_t cut = 1; cut < whole.size(); ++cut) {
            // ppmText ends "30 ": cutting one byte leaves "30", which is complete, and cutting two
            // leaves "3", which still reads as a number, so both cuts are skipped.
            if (whole == ppmText && cut >= whole.size() - 2) continue;
            fixtures::TextureRef t;
            EXPECT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, whole.data(), UINT(cut), &t.texture),
                      D3DXERR_INVALIDDATA)
                << cut;
        }
}

}  // namespace
