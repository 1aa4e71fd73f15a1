// BMP kinds to textures, built byte by byte, with and without the file header (DIB).
#include <gtest/gtest.h>

#include <string>

#include "platform/d3dx9.h"
#include "tests/d3dx/image_fixtures.h"
#include "tests/support/soft_device_fixture.h"

namespace {

using fixtures::Bytes;

// Builds BMP files byte by byte from a BmpLayout and checks what D3DXCreateTextureFromFileInMemory
// makes of them. put16 and put32 append little-endian values for bmp(), which writes the info
// header, palette, rows padded to four bytes or run-length codes, then the 14-byte file header in
// front. Uncompressed cases load each file both whole and without its file header, checking format
// and top-left texel; run-length cases check every texel through a grey palette; damaged cases
// expect D3DXERR_INVALIDDATA.
void put16(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes& b, std::uint32_t v) {
    b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// One picture for bmp(); the defaults are a 2 × 2, 24-bit, uncompressed picture with a 40-byte
// header and no palette, masks or pixel data.
struct BmpLayout {
    unsigned headerBytes = 40;  // 12 (core), 40, 56, 108, 124
    int width = 2;
    int height = 2;  // negative: rows top-down
    unsigned bitCount = 24;
    unsigned compression = 0;          // 0 plain, 3 bit fields
    std::vector<std::uint32_t> masks;  // red, green, blue[, alpha]
    Bytes palette;                     // 4 bytes an entry (3 in a core header)
    std::vector<Bytes> rows;           // as stored, each padded here to 4 bytes
    Bytes codes;                       // instead of rows: run-length codes as stored
};

// Rows are written in the order given, so with a positive height the first row is the picture's
// bottom; codes follow any rows directly.
Bytes bmp(const BmpLayout& s) {
    Bytes dib;
    put32(dib, s.headerBytes);
    if (s.headerBytes == 12) {
        // The core header holds only width, height, planes and bit count, each in 16 bits, so
        // compression, colour count and masks are not written for it.
        put16(dib, unsigned(s.width)), put16(dib, unsigned(s.height)), put16(dib, 1), put16(dib, s.bitCount);
    } else {
        put32(dib, std::uint32_t(s.width)), put32(dib, std::uint32_t(s.height)), put16(dib, 1), put16(dib, s.bitCount);
        put32(dib, s.compression);
        for (int i = 0; i < 3; ++i) put32(dib, 0);        // image size, resolution
        put32(dib, std::uint32_t(s.palette.size() / 4));  // colours used (0: all 2^bits)
        put32(dib, 0);
        // Masks go straight after the 40 standard bytes: a 40-byte header with three masks grows
        // to 52, and a 56-byte one with four fills exactly 40 + 16.
        for (std::uint32_t m : s.masks) put32(dib, m);
        // Pads with zeros up to the declared size; a header already longer, as with masks after a
        // 40-byte one, is kept whole by the max.
        dib.resize(std::max<size_t>(dib.size(), s.headerBytes), 0);
    }
    dib.insert(dib.end(), s.palette.begin(), s.palette.end());
    Bytes pixels;
    for (Bytes row : s.rows) {
        // A 2-wide 24-bit row of 6 bytes becomes 8.
        row.resize((row.size() + 3) / 4 * 4, 0);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    pixels.insert(pixels.end(), s.codes.begin(), s.codes.end());
    Bytes file = {'B', 'M'};
    put32(file, std::uint32_t(14 + dib.size() + pixels.size()));
    put32(file, 0);
    // Offset of the pixel data, just past file header, info header and palette.
    put32(file, std::uint32_t(14 + dib.size()));
    file.insert(file.end(), dib.begin(), dib.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

TEST(Bmp, UncompressedKindsGiveTheirTexels) {
    struct Case {
        std::string name;
        BmpLayout layout;
        D3DFORMAT format;
        Bytes topLeft;  // B, G, R, A/X
    };
    BmpLayout rgb24;
    // Rows are stored bottom first, so the top-left texel comes from the second row: (10, 20, 30)
    // read as B, G, R.
    rgb24.rows = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}};  // bottom row first
    BmpLayout topDown = rgb24;
    // A negative height makes the first stored row the top, so the top-left texel becomes (1, 2,
    // 3).
    topDown.height = -2;
    BmpLayout core = rgb24;
    core.headerBytes = 12;
    BmpLayout pal8;
    pal8.bitCount = 8;
    // Entry 1 is (7, 8, 9); every palette case puts index 1 in the first texel of the second
    // stored row, the top one.
    pal8.palette = {0, 0, 0, 0, 7, 8, 9, 0};
    pal8.rows = {{0, 0}, {1, 0}};
    BmpLayout pal1 = pal8;
    pal1.bitCount = 1;
    // The leading bits are the first texel: 0x80 gives index 1 at one bit, and 0x10 gives index 1
    // in the high nibble at four bits.
    pal1.rows = {{0x00}, {0x80}};
    BmpLayout pal4 = pal8;
    pal4.bitCount = 4;
    pal4.rows = {{0x00}, {0x10}};
    BmpLayout rgb555;
    rgb555.bitCount = 16;
    rgb555.rows = {{0, 0, 0, 0}, {0x1F, 0x7C, 0, 0}};  // 0x7C1F: red and blue full
    BmpLayout x32;
    x32.bitCount = 32;
    // Without an alpha mask the fourth byte is dropped and the texel's X reads 255; the 56-byte
    // header below adds one, giving A8R8G8B8 that keeps 44.
    x32.rows = {{0, 0, 0, 0, 0, 0, 0, 0}, {11, 22, 33, 44, 0, 0, 0, 0}};
    BmpLayout argb32 = x32;
    argb32.headerBytes = 56;
    argb32.compression = 3;
    argb32.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    BmpLayout fields565;
    fields565.bitCount = 16;
    fields565.compression = 3;
    fields565.masks = {0xF800, 0x07E0, 0x001F};
    fields565.rows = {{0, 0, 0, 0}, {0xE0, 0x07, 0, 0}};  // green full

    Case cases[] = {
        {"24 bits", rgb24, D3DFMT_X8R8G8B8, {10, 20, 30, 255}},
        {"24 bits top-down", topDown, D3DFMT_X8R8G8B8, {1, 2, 3, 255}},
        {"24 bits, core header", core, D3DFMT_X8R8G8B8, {10, 20, 30, 255}},
        {"8-bit palette", pal8, D3DFMT_X8R8G8B8, {7, 8, 9, 255}},
        {"4-bit palette", pal4, D3DFMT_X8R8G8B8, {7, 8, 9, 255}},
        {"1-bit palette", pal1, D3DFMT_X8R8G8B8, {7, 8, 9, 255}},
        {"16 bits 5-5-5", rgb555, D3DFMT_X8R8G8B8, {255, 0, 255, 255}},
        {"16 bits 5-6-5 fields", fields565, D3DFMT_X8R8G8B8, {0, 255, 0, 255}},
        {"32 bits, alpha byte ignored", x32, D3DFMT_X8R8G8B8, {11, 22, 33, 255}},
        {"32 bits with alpha mask", argb32, D3DFMT_A8R8G8B8, {11, 22, 33, 44}},
    };
    fixtures::SoftDevice soft;
    for (const Case& c : cases) {
        Bytes file = bmp(c.layout);
        // The same picture without its 14-byte file header, which must load the same.
        Bytes dib(file.begin() + 14, file.end());
        for (const Bytes* form : {&file, &dib}) {
            SCOPED_TRACE(c.name + (form == &dib ? " (DIB)" : ""));
            fixtures::TextureRef t;
            ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, form->data(), UINT(form->size()), &t.texture),
                      D3D_OK);
            EXPECT_EQ(fixtures::levelDesc(t.texture, 0).Format, c.format);
            Bytes level = fixtures::levelBytes(t.texture, 0, 4);
            EXPECT_EQ(Bytes(level.begin(), level.begin() + 4), c.topLeft);
        }
    }
}

// 4 × 2 run-length pictures over a palette whose entry i is (i, i, i): rows bottom-up.
BmpLayout runLength(unsigned bits, Bytes codes) {
    BmpLayout s;
    s.width = 4;
    s.bitCount = bits;
    s.compression = bits == 8 ? 1 : 2;
    s.palette = {0, 0, 0, 0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
    s.codes = std::move(codes);
    return s;
}

TEST(Bmp, RunLengthGivesItsTexels) {
    struct Case {
        std::string name;
        BmpLayout layout;
        Bytes indices;  // top row, then bottom row
    } cases[] = {
        {"rle8 literal and runs", runLength(8, {0, 3, 1, 2, 3, 0, 1, 0, 0, 0, 4, 2, 0, 1}), {2, 2, 2, 2, 1, 2, 3, 0}},
        {"rle4 runs and literal",
         runLength(4, {4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 1, 0x00, 0, 1}),
         {3, 1, 2, 0, 1, 2, 1, 2}},
        {"rle8 moved over", runLength(8, {0, 2, 2, 1, 2, 3, 0, 1}), {0, 0, 3, 3, 0, 0, 0, 0}},
    };
    fixtures::SoftDevice soft;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = bmp(c.layout);
        fixtures::TextureRef t;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, file.data(), UINT(file.size()), &t.texture), D3D_OK);
        Bytes expected;
        // Each index i becomes texel (i, i, i, 255). In the first case the bottom row is the
        // literal 1, 2, 3 with one pad byte, a run of one 0 and end of line; the top is four 2s,
        // then end of picture. In the third, 0, 2 moves right 2 and up 1 to the top row's x = 2,
        // where two 3s land; skipped texels read index 0.
        for (std::uint8_t i : c.indices) expected.insert(expected.end(), {i, i, i, 255});
        EXPECT_EQ(fixtures::levelBytes(t.texture, 0, 4), expected);
    }
}

TEST(Bmp, DamagedOrUnsupportedIsInvalidData) {
    BmpLayout good;
    good.rows = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}};
    Bytes cutPixels = bmp(good);
    // Drops four of the sixteen pixel bytes, so the last row is short.
    cutPixels.resize(cutPixels.size() - 4);
    cutPixels[2] = std::uint8_t(cutPixels.size());  // keep the declared length honest
    BmpLayout rle = good;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.palette = {0, 0, 0, 0};
    BmpLayout zeroWide = good;
    zeroWide.width = 0;
    BmpLayout oddMask = good;
    oddMask.bitCount = 32;
    oddMask.compression = 3;
    // The red mask's set bits are not contiguous.
    oddMask.masks = {0x00F0F000, 0xFF00, 0xFF};
    oddMask.rows = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    BmpLayout paletteMissing = good;
    paletteMissing.bitCount = 8;
    // Eight bits a texel with colours used 0, yet no palette entries follow the header.
    paletteMissing.rows = {{0, 0}, {0, 0}};

    // The cut file without its file header, so the size check cannot lean on the file header's
    // fields.
    Bytes dibCut(cutPixels.begin() + 14, cutPixels.end());

    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {{"pixels cut short", cutPixels},
                 {"dib pixels cut short", dibCut},
                 {"run-length without codes", bmp(rle)},
                 {"run past the row's end", bmp(runLength(8, {5, 1, 0, 1}))},
                 {"run-length without an end", bmp(runLength(8, {4, 1, 0, 0}))},
                 {"literal cut short", bmp(runLength(8, {0, 4, 1}))},
                 {"moved out of the picture", bmp(runLength(8, {0, 2, 9, 9, 0, 1}))},
                 {"zero width", bmp(zeroWide)},
                 {"mask with holes", bmp(oddMask)},
                 {"palette missing", bmp(paletteMissing)}};
    fixtures::SoftDevice soft;
    for (const Case& c : cases) {
        fixtures::TextureRef t;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemory(soft.device, c.bytes.data(), UINT(c.bytes.size()), &t.texture),
                  D3DXERR_INVALIDDATA)
            << c.name;
        // A refused load leaves the output texture null.
        EXPECT_EQ(t.texture, nullptr) << c.name;
    }
}

}  // namespace
